#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tools {

/// A point on the paper in image space: x to the right, y down, one unit per cell. Cell (x, row)
/// covers [x, x + 1) x [row, row + 1) and counts as covered when its centre is.
struct Point {
    double X = 0.0;
    double Y = 0.0;
};

/// A set of cells of one paper: the building block of a picture. Primitives add cells; set and
/// distance operations make outlines, insets and rounded corners without any geometry of their
/// own. Cells beyond the paper are never part of a shape.
class Shape {
public:
    Shape(int width, int height);

    int GetWidth() const { return _width; }

    int GetHeight() const { return _height; }

    bool Has(int x, int row) const;

    /// Number of cells in the shape.
    int64_t Count() const;

    /// Adds one cell; cells beyond the paper are ignored.
    Shape& AddCell(int x, int row);

    Shape& AddCircle(Point centre, double radius);

    /// An ellipse with radii along its own axes, turned by angleDegrees (clockwise on screen).
    Shape& AddEllipse(Point centre, double radiusX, double radiusY, double angleDegrees = 0.0);

    /// The part of a disc between two radii (an annulus).
    Shape& AddRing(Point centre, double innerRadius, double outerRadius);

    Shape& AddRoundedRect(Point min, Point max, double cornerRadius);

    /// A closed polygon filled by the even-odd rule, so a self-crossing outline (a pentagram)
    /// leaves its middle empty.
    Shape& AddPolygon(std::span<const Point> corners);

    /// A closed polygon filled by the non-zero winding rule: every crossing region is filled.
    Shape& AddSolidPolygon(std::span<const Point> corners);

    /// A line of the given full width with round ends.
    Shape& AddLine(Point from, Point to, double width);

    /// Consecutive lines with round joins.
    Shape& AddPolyline(std::span<const Point> points, double width);

    /// Text in the built-in blocky font, centred on a point; pixel is the side of one font block.
    Shape& AddText(std::string_view text, Point centre, double pixel, double letterGap);

    Shape& Unite(const Shape& other);

    Shape& Subtract(const Shape& other);

    Shape& Intersect(const Shape& other);

    /// The cells deeper than depth inside the shape (further than depth from any cell outside).
    Shape Inset(double depth) const;

    /// The shape grown by distance in every direction.
    Shape Grown(double distance) const;

    /// The shape with its convex corners rounded to radius: features thinner than twice the
    /// radius vanish, which is exactly what sand cannot show anyway.
    Shape Rounded(double radius) const;

    /// A band of the given width along the inside of the shape's edge.
    Shape Outline(double width) const;

private:
    template <class Inside>
    void AddWhere(double minX, double minY, double maxX, double maxY, Inside inside);

    void AddPolygonRows(std::span<const Point> corners, bool evenOdd);

    int _width;
    int _height;
    std::vector<uint8_t> _cells; // row-major from the top row, 1 where covered
};

/// Points along a cubic curve from p0 to p3, both ends included.
std::vector<Point> CubicCurve(Point p0, Point p1, Point p2, Point p3, int segments);

/// The outline of a petal or leaf from base to tip, widest (maxWidth across) a little below the
/// middle, with a pointed tip and a narrow rounded base.
std::vector<Point> PetalOutline(Point base, Point tip, double maxWidth);

/// The corners of a star with the given number of points, the first pointing at angleDegrees
/// (0 is up, clockwise on screen).
std::vector<Point> StarCorners(Point centre, int points, double outerRadius, double innerRadius,
                               double angleDegrees = 0.0);

/// The outline of a heart of the given width, centred on its bounding box and turned by
/// angleDegrees (clockwise on screen).
std::vector<Point> HeartOutline(Point centre, double width, double angleDegrees = 0.0);

/// The points turned by angleDegrees (clockwise on screen) about a pivot.
std::vector<Point> Turned(std::vector<Point> points, Point pivot, double angleDegrees);

} // namespace tools
