/*
 * Rasterises outlines into a grid of cells that are either in or out, and reshapes such grids.
 * Round and straight forms go through AddWhere, which tests cell centres inside a bounding box,
 * while polygons are filled row by row from their edge crossings. Inset and Grown compare against
 * an exact distance map made in two passes, down the columns and then along the rows; Rounded and
 * Outline are built on them. The free functions at the end produce corner lists for the polygon
 * and polyline calls. Cells hold only 0 or 1, and set operations, counting and distance maps
 * depend on that.
 */
#include "tools/make-stage/Shape.h"

#include "tools/make-stage/BlockFont.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace tools {

namespace {

// Multiply degrees by this to get radians.
constexpr double DEGREES = std::numbers::pi / 180.0;
// Finite on purpose: with infinity, the subtraction of two such values in the distance pass would
// give NaN. It is still far above any squared distance on a 400 by 550 sheet, at most 462,500.
constexpr double FAR = 1e20; // squared distance standing for "no cell of the set anywhere"

double Length(double x, double y) {
    return std::sqrt(x * x + y * y);
}

// Projects p onto the line and clamps the position to the segment, so points beyond an end measure
// to that end. From (0, 0) to (10, 0), the point (13, 4) gets t = 1 and distance 5. A segment of
// no length keeps t = 0 and acts as a point.
double DistanceToSegment(Point p, Point a, Point b) {
    const double dx = b.X - a.X;
    const double dy = b.Y - a.Y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0.0;
    if (lengthSquared > 0.0) {
        t = std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / lengthSquared, 0.0, 1.0);
    }
    return Length(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

// Exact squared Euclidean distance along one line of samples (Felzenszwalb and Huttenlocher's
// lower envelope of parabolas): f holds 0 on the set and FAR elsewhere, and is replaced in place.
void DistanceAlongLine(std::vector<double>& f, std::vector<double>& out, std::vector<int>& hull,
                       std::vector<double>& bounds) {
    const int n = static_cast<int>(f.size());
    hull.assign(static_cast<size_t>(n), 0);
    bounds.assign(static_cast<size_t>(n) + 1, 0.0);
    int k = 0;
    // This sentinel ends the popping loop below: no finite crossing is at or below it, so k never
    // drops under 0.
    bounds[0] = -std::numeric_limits<double>::infinity();
    bounds[1] = std::numeric_limits<double>::infinity();
    // The position where the parabolas rooted at q and p are equally high; beyond it the one
    // further right is lower. Two zeros at 0 and 4 meet at 16 / 8 = 2.
    const auto meet = [&f](int q, int p) {
        return ((f[q] + q * q) - (f[p] + p * p)) / (2.0 * q - 2.0 * p);
    };
    for (int q = 1; q < n; ++q) {
        double s = meet(q, hull[k]);
        // If the new parabola overtakes the last one before that one's own stretch begins, the
        // last is nowhere lowest and is dropped.
        while (s <= bounds[k]) {
            --k;
            s = meet(q, hull[k]);
        }
        ++k;
        hull[k] = q;
        bounds[k] = s;
        bounds[k + 1] = std::numeric_limits<double>::infinity();
    }
    out.resize(f.size());
    k = 0;
    // Reads the envelope from left to right; k only moves forward, so the whole pass takes linear
    // time. For samples 0, FAR, FAR, FAR, 0 the kept roots are 0 and 4 with their border at 2, and
    // the result is 0, 1, 4, 1, 0.
    for (int q = 0; q < n; ++q) {
        while (bounds[k + 1] < q) {
            ++k;
        }
        const double d = q - hull[k];
        // Written to a second buffer because later cells still need the old values in f.
        out[q] = d * d + f[hull[k]];
    }
    f.swap(out);
}

// Squared distance from every cell to the nearest cell whose membership equals `member`.
std::vector<double> SquaredDistanceTo(const Shape& shape, bool member) {
    const int width = shape.GetWidth();
    const int height = shape.GetHeight();
    // If no cell matches, the values stay around FAR. Inset then keeps a completely filled grid
    // whole, and Grown leaves an empty shape empty.
    std::vector<double> grid(static_cast<size_t>(width) * height);
    std::vector<double> line;
    std::vector<double> scratch;
    std::vector<int> hull;
    std::vector<double> bounds;
    for (int x = 0; x < width; ++x) {
        line.resize(static_cast<size_t>(height));
        for (int row = 0; row < height; ++row) {
            line[row] = shape.Has(x, row) == member ? 0.0 : FAR;
        }
        DistanceAlongLine(line, scratch, hull, bounds);
        for (int row = 0; row < height; ++row) {
            grid[static_cast<size_t>(row) * width + x] = line[row];
        }
    }
    // This pass starts from the column results and not from 0 and FAR, so each cell gets the least
    // sum of squared column offset and squared distance within that column. A nearest cell 3
    // columns and 4 rows away gives 9 + 16 = 25.
    for (int row = 0; row < height; ++row) {
        const auto begin = grid.begin() + static_cast<std::ptrdiff_t>(row) * width;
        line.assign(begin, begin + width);
        DistanceAlongLine(line, scratch, hull, bounds);
        std::copy(line.begin(), line.end(), begin);
    }
    return grid;
}

} // namespace

Shape::Shape(int width, int height)
    : _width(width)
    , _height(height)
    , _cells(static_cast<size_t>(width) * static_cast<size_t>(height), 0) {}

// Outside the grid nothing is a member, so callers may probe past the edges.
bool Shape::Has(int x, int row) const {
    if (x < 0 || row < 0 || x >= _width || row >= _height) {
        return false;
    }
    return _cells[static_cast<size_t>(row) * _width + x] != 0;
}

int64_t Shape::Count() const {
    return std::count(_cells.begin(), _cells.end(), uint8_t{1});
}

template <class Inside>
void Shape::AddWhere(double minX, double minY, double maxX, double maxY, Inside inside) {
    const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
    const int x1 = std::min(_width - 1, static_cast<int>(std::ceil(maxX)));
    const int row0 = std::max(0, static_cast<int>(std::floor(minY)));
    const int row1 = std::min(_height - 1, static_cast<int>(std::ceil(maxY)));
    for (int row = row0; row <= row1; ++row) {
        for (int x = x0; x <= x1; ++x) {
            if (inside(Point{x + 0.5, row + 0.5})) {
                _cells[static_cast<size_t>(row) * _width + x] = 1;
            }
        }
    }
}

Shape& Shape::AddCell(int x, int row) {
    if (x >= 0 && row >= 0 && x < _width && row < _height) {
        _cells[static_cast<size_t>(row) * _width + x] = 1;
    }
    return *this;
}

Shape& Shape::AddCircle(Point centre, double radius) {
    AddWhere(centre.X - radius, centre.Y - radius, centre.X + radius, centre.Y + radius,
             [&](Point p) { return Length(p.X - centre.X, p.Y - centre.Y) <= radius; });
    return *this;
}

Shape& Shape::AddEllipse(Point centre, double radiusX, double radiusY, double angleDegrees) {
    const double c = std::cos(angleDegrees * DEGREES);
    const double s = std::sin(angleDegrees * DEGREES);
    // A turned ellipse can reach its longer radius in any direction, so the box is a square of
    // that size.
    const double reach = std::max(radiusX, radiusY);
    AddWhere(centre.X - reach, centre.Y - reach, centre.X + reach, centre.Y + reach, [&](Point p) {
        const double dx = p.X - centre.X;
        const double dy = p.Y - centre.Y;
        // Turns the offset back into the ellipse's own axes and scales it to a unit circle. Both
        // radii must be above zero because they divide here.
        const double u = (dx * c + dy * s) / radiusX;
        const double v = (-dx * s + dy * c) / radiusY;
        return u * u + v * v <= 1.0;
    });
    return *this;
}

// Both radii are inclusive, and an inner radius of 0 gives a full disc.
Shape& Shape::AddRing(Point centre, double innerRadius, double outerRadius) {
    AddWhere(centre.X - outerRadius, centre.Y - outerRadius, centre.X + outerRadius,
             centre.Y + outerRadius, [&](Point p) {
                 const double r = Length(p.X - centre.X, p.Y - centre.Y);
                 return r >= innerRadius && r <= outerRadius;
             });
    return *this;
}

Shape& Shape::AddRoundedRect(Point min, Point max, double cornerRadius) {
    const double halfX = (max.X - min.X) / 2.0;
    const double halfY = (max.Y - min.Y) / 2.0;
    // A corner cannot be rounder than half the shorter side. In a rectangle 35 high, a radius of
    // 30 would be cut to 17.5 and the short ends would become half circles.
    const double radius = std::min({cornerRadius, halfX, halfY});
    const Point centre{(min.X + max.X) / 2.0, (min.Y + max.Y) / 2.0};
    AddWhere(min.X, min.Y, max.X, max.Y, [&](Point p) {
        // Measures from a core rectangle that is smaller by the radius on every side; cells within
        // radius of the core belong to the shape. Only in the corners are both values positive,
        // and that makes them round.
        const double qx = std::abs(p.X - centre.X) - (halfX - radius);
        const double qy = std::abs(p.Y - centre.Y) - (halfY - radius);
        const double outside = Length(std::max(qx, 0.0), std::max(qy, 0.0));
        return outside + std::min(std::max(qx, qy), 0.0) <= radius;
    });
    return *this;
}

// For each row, finds where the closed outline crosses the line through the cell centres and fills
// between crossings. With evenOdd, a part enclosed twice becomes a hole; otherwise any non-zero
// winding counts as inside.
void Shape::AddPolygonRows(std::span<const Point> corners, bool evenOdd) {
    struct Crossing {
        double X;
        int Winding;
    };

    std::vector<Crossing> crossings;
    const size_t n = corners.size();
    for (int row = 0; row < _height; ++row) {
        const double y = row + 0.5;
        crossings.clear();
        for (size_t i = 0; i < n; ++i) {
            const Point a = corners[i];
            const Point b = corners[(i + 1) % n];
            // The test is half-open, so a corner exactly on the scan line is not counted twice
            // where the outline passes through it. It also skips horizontal edges, which would
            // divide by zero below.
            if ((a.Y <= y) != (b.Y <= y)) {
                const double t = (y - a.Y) / (b.Y - a.Y);
                crossings.push_back({a.X + t * (b.X - a.X), a.Y <= y ? 1 : -1});
            }
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& l, const Crossing& r) { return l.X < r.X; });
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            // In the even-odd case this merely counts crossings; in the other it adds 1 for an
            // edge going down and -1 for one going up.
            winding += evenOdd ? 1 : crossings[i].Winding;
            const bool inside = evenOdd ? (winding % 2) != 0 : winding != 0;
            if (!inside) {
                continue;
            }
            // Cells whose centre lies in [from, to).
            const int from = std::max(0, static_cast<int>(std::ceil(crossings[i].X - 0.5)));
            const int to = std::min(_width, static_cast<int>(std::ceil(crossings[i + 1].X - 0.5)));
            for (int x = from; x < to; ++x) {
                _cells[static_cast<size_t>(row) * _width + x] = 1;
            }
        }
    }
}

Shape& Shape::AddPolygon(std::span<const Point> corners) {
    AddPolygonRows(corners, true);
    return *this;
}

// Accepts corners in either direction and keeps self-overlapping parts filled: the middle of a
// five-pointed star drawn in one stroke is filled here but empty with AddPolygon.
Shape& Shape::AddSolidPolygon(std::span<const Point> corners) {
    AddPolygonRows(corners, false);
    return *this;
}

// The ends are round and reach half the width past both points. Equal end points give a disc.
Shape& Shape::AddLine(Point from, Point to, double width) {
    const double half = width / 2.0;
    AddWhere(std::min(from.X, to.X) - half, std::min(from.Y, to.Y) - half,
             std::max(from.X, to.X) + half, std::max(from.Y, to.Y) + half,
             [&](Point p) { return DistanceToSegment(p, from, to) <= half; });
    return *this;
}

// The round ends of neighbouring segments overlap and so form round joints. A single point becomes
// a dot, and an empty list adds nothing.
Shape& Shape::AddPolyline(std::span<const Point> points, double width) {
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        AddLine(points[i], points[i + 1], width);
    }
    if (points.size() == 1) {
        AddCircle(points[0], width / 2.0);
    }
    return *this;
}

Shape& Shape::AddText(std::string_view text, Point centre, double pixel, double letterGap) {
    const double advance = BlockFont::GLYPH_WIDTH * pixel + letterGap;
    // There is one gap fewer than there are letters, so the last gap is taken off again to keep
    // the text centred.
    const double textWidth = static_cast<double>(text.size()) * advance - letterGap;
    const double left = centre.X - textWidth / 2.0;
    const double top = centre.Y - BlockFont::GLYPH_HEIGHT * pixel / 2.0;
    for (size_t i = 0; i < text.size(); ++i) {
        const BlockFont::Glyph& glyph = BlockFont::Find(text[i]);
        const auto on = [&glyph](int gx, int gy) {
            return gx >= 0 && gy >= 0 && gx < BlockFont::GLYPH_WIDTH && gy < BlockFont::GLYPH_HEIGHT
                   && glyph[static_cast<size_t>(gy)][static_cast<size_t>(gx)] == '#';
        };
        const double glyphLeft = left + static_cast<double>(i) * advance;
        const auto blockCentre = [&](int gx, int gy) {
            return Point{glyphLeft + (gx + 0.5) * pixel, top + (gy + 0.5) * pixel};
        };
        for (int gy = 0; gy < BlockFont::GLYPH_HEIGHT; ++gy) {
            for (int gx = 0; gx < BlockFont::GLYPH_WIDTH; ++gx) {
                if (!on(gx, gy)) {
                    continue;
                }
                const Point c = blockCentre(gx, gy);
                AddWhere(c.X - pixel / 2.0, c.Y - pixel / 2.0, c.X + pixel / 2.0, c.Y + pixel / 2.0,
                         [&](Point p) {
                             return std::abs(p.X - c.X) < pixel / 2.0
                                    && std::abs(p.Y - c.Y) < pixel / 2.0;
                         });
                // Blocks that touch only at a corner are joined by a diagonal stroke, so an A
                // or an S is one piece and its corners read as chamfers.
                for (const int dx : {-1, 1}) {
                    // Looks only at the row below, so each diagonal pair is found once, from its
                    // upper block. When either block beside them is set, the two are already
                    // connected and no stroke is added.
                    if (on(gx + dx, gy + 1) && !on(gx + dx, gy) && !on(gx, gy + 1)) {
                        AddLine(c, blockCentre(gx + dx, gy + 1), pixel);
                    }
                }
            }
        }
    }
    return *this;
}

// This and the next two operations pair cells by index, so both shapes must have the same width
// and height.
Shape& Shape::Unite(const Shape& other) {
    for (size_t i = 0; i < _cells.size(); ++i) {
        _cells[i] = _cells[i] | other._cells[i];
    }
    return *this;
}

Shape& Shape::Subtract(const Shape& other) {
    for (size_t i = 0; i < _cells.size(); ++i) {
        // 1 - x swaps 0 and 1, which holds only while cells contain nothing else.
        _cells[i] = _cells[i] & static_cast<uint8_t>(1 - other._cells[i]);
    }
    return *this;
}

Shape& Shape::Intersect(const Shape& other) {
    for (size_t i = 0; i < _cells.size(); ++i) {
        _cells[i] = _cells[i] & other._cells[i];
    }
    return *this;
}

// Drops members whose centre is within depth of a non-member's centre, so Inset(30) takes 30 cells
// off a straight edge. The distance map knows only cells of the grid, so a shape touching the
// border is not eaten away from that side.
Shape Shape::Inset(double depth) const {
    const std::vector<double> toOutside = SquaredDistanceTo(*this, false);
    Shape inset(_width, _height);
    for (size_t i = 0; i < _cells.size(); ++i) {
        inset._cells[i] = _cells[i] != 0 && toOutside[i] > depth * depth ? 1 : 0;
    }
    return inset;
}

Shape Shape::Grown(double distance) const {
    const std::vector<double> toInside = SquaredDistanceTo(*this, true);
    Shape grown(_width, _height);
    for (size_t i = 0; i < _cells.size(); ++i) {
        // Includes the exact distance, where Inset excludes it. Members have distance 0 and always
        // stay.
        grown._cells[i] = toInside[i] <= distance * distance ? 1 : 0;
    }
    return grown;
}

Shape Shape::Rounded(double radius) const {
    // Shrinking and growing back by the same amount removes whatever is too thin to survive the
    // shrinking and rounds outward corners. With radius 8 an upright strip of 16 cells vanishes
    // and one of 17 returns at full width. The result never goes beyond the original shape.
    return Inset(radius).Grown(radius);
}

Shape Shape::Outline(double width) const {
    // Works on a copy, so the shape itself is unchanged, and the band lies inside the original
    // edge.
    Shape band = *this;
    band.Subtract(Inset(width));
    return band;
}

// Returns segments + 1 points, with p0 and p3 exactly at the ends. The count must be at least 1,
// since it divides.
std::vector<Point> CubicCurve(Point p0, Point p1, Point p2, Point p3, int segments) {
    std::vector<Point> points;
    for (int i = 0; i <= segments; ++i) {
        const double t = static_cast<double>(i) / segments;
        const double u = 1.0 - t;
        const double a = u * u * u;
        const double b = 3.0 * u * u * t;
        const double c = 3.0 * u * t * t;
        const double d = t * t * t;
        points.push_back(
            {a * p0.X + b * p1.X + c * p2.X + d * p3.X, a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y});
    }
    return points;
}

std::vector<Point> PetalOutline(Point base, Point tip, double maxWidth) {
    const double length = Length(tip.X - base.X, tip.Y - base.Y);
    // Base and tip must differ, or this divides by zero.
    const Point along{(tip.X - base.X) / length, (tip.Y - base.Y) / length};
    const Point across{-along.Y, along.X};
    // The curve reaches only three quarters of this offset: 0.75 x 0.68 = 0.51 of maxWidth on each
    // side. A petal of 74 thus comes out about 75 wide.
    const double bulge = maxWidth * 0.68; // a cubic's control points sit beyond its widest point
    const auto at = [&](double t, double side) {
        return Point{base.X + along.X * t * length + across.X * side,
                     base.Y + along.Y * t * length + across.Y * side};
    };
    std::vector<Point> outline = CubicCurve(base, at(0.15, bulge), at(0.75, bulge), tip, 24);
    const std::vector<Point> back = CubicCurve(tip, at(0.75, -bulge), at(0.15, -bulge), base, 24);
    // Leaves out the first and last points of the way back, which repeat the tip and the base. The
    // outline has 48 points, and filling it closes the loop.
    outline.insert(outline.end(), back.begin() + 1, back.end() - 1);
    return outline;
}

std::vector<Point> StarCorners(Point centre, int points, double outerRadius, double innerRadius,
                               double angleDegrees) {
    std::vector<Point> corners;
    for (int i = 0; i < 2 * points; ++i) {
        // Angle 0 is straight up and grows clockwise. Outer and inner corners alternate, so five
        // points mean ten corners 36 degrees apart.
        const double angle = (angleDegrees + 180.0 * i / points) * DEGREES;
        const double radius = i % 2 == 0 ? outerRadius : innerRadius;
        corners.push_back(
            {centre.X + radius * std::sin(angle), centre.Y - radius * std::cos(angle)});
    }
    return corners;
}

std::vector<Point> HeartOutline(Point centre, double width, double angleDegrees) {
    // The classic heart curve, then scaled so that its bounding box is width across and centred.
    std::vector<Point> raw;
    constexpr int STEPS = 240;
    for (int i = 0; i < STEPS; ++i) {
        const double t = 2.0 * std::numbers::pi * i / STEPS;
        const double s = std::sin(t);
        // The sign is flipped because y grows downwards here; without that the heart would stand
        // on its lobes.
        raw.push_back({16.0 * s * s * s, -(13.0 * std::cos(t) - 5.0 * std::cos(2.0 * t)
                                           - 2.0 * std::cos(3.0 * t) - std::cos(4.0 * t))});
    }
    double minY = raw[0].Y;
    double maxY = raw[0].Y;
    for (const Point& p : raw) {
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    // The raw curve runs from -16 to 16 across, so a width of 350 gives a scale of about 10.94.
    // The height follows from the same scale.
    const double scale = width / 32.0;
    // The curve reaches further below its origin than above it, so the middle has to be measured
    // for the heart to sit centred.
    const double middleY = (minY + maxY) / 2.0;
    for (Point& p : raw) {
        p = {centre.X + p.X * scale, centre.Y + (p.Y - middleY) * scale};
    }
    // Turning comes last, about the centre, so width describes the upright heart.
    return Turned(std::move(raw), centre, angleDegrees);
}

// Positive angles turn clockwise on screen because y points down. The list is taken by value, so a
// caller's own points change only if it moves them in.
std::vector<Point> Turned(std::vector<Point> points, Point pivot, double angleDegrees) {
    const double c = std::cos(angleDegrees * DEGREES);
    const double s = std::sin(angleDegrees * DEGREES);
    for (Point& p : points) {
        // Both offsets are saved first, because each new coordinate needs both old ones.
        const double dx = p.X - pivot.X;
        const double dy = p.Y - pivot.Y;
        p = {pivot.X + dx * c - dy * s, pivot.Y + dx * s + dy * c};
    }
    return points;
}

} // namespace tools
