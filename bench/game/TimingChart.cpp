/*
 * Rasterises a line chart into an in-memory RGBA image and saves it as a PNG. The data is scanned
 * first to fix the plot area and the rounded axis ranges, and the resulting frame then maps data
 * values to pixels for both the axes and the lines. Painting has no depth, so order decides what
 * stays visible: background, grid, axis lines and captions, then the data with its legend.
 * Everything painted ends up in one clipped pixel write, so the drawing code does no bounds checks
 * of its own.
 */
#include "bench/game/TimingChart.h"

#include <fmt/format.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace bench {

namespace {

using Colour = std::array<uint8_t, 3>;

constexpr Colour WHITE{255, 255, 255};
constexpr Colour INK{30, 30, 30};
constexpr Colour GRID{225, 225, 225};
// Each font pixel becomes a 2x2 block, so a glyph is 10 by 14 pixels and the pen advances 12. The
// offsets of 7 in the drawing code below are half that glyph height.
constexpr int TEXT_SCALE = 2;
constexpr int GLYPH_WIDTH = 6; // five columns and a space, before scaling

// Rows run from top to bottom. In 'L', the rows 0x10 (binary 10000) light just the leftmost column
// and the last row 0x1F lights all five.
struct Glyph {
    char Letter;
    std::array<uint8_t, 7> Rows; // five bits a row, the highest bit the leftmost column
};

// A 5x7 pixel font of the characters the chart writes.
constexpr Glyph FONT[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},
    {'>', {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
};

// Lower-case letters share the capitals' shapes. The cast to unsigned char is needed because
// toupper is undefined for negative values, which bytes above 127 have where char is signed.
const Glyph* FindGlyph(char letter) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const Glyph& glyph : FONT) {
        if (glyph.Letter == upper) {
            return &glyph;
        }
    }
    return nullptr; // drawn as a space
}

// Counts bytes, including the blank column after the last glyph: "100" gives 3 * 6 * 2 = 36
// pixels. It must use the same advance as Canvas::Text, or centred and right-aligned labels shift.
int TextWidth(const std::string& text) {
    return static_cast<int>(text.size()) * GLYPH_WIDTH * TEXT_SCALE;
}

// Pixels are stored row by row from the top left, four bytes each (red, green, blue, alpha), which
// is the layout the PNG writer is given.
class Canvas {
public:
    Canvas(int width, int height)
        : _width(width)
        , _height(height)
        , _pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255) {}

    // Drops pixels outside the image, so labels or lines that run over an edge are cut off instead
    // of writing out of bounds.
    void Plot(int x, int y, Colour colour) {
        if (x < 0 || y < 0 || x >= _width || y >= _height) {
            return;
        }
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(_width) + x) * 4;
        _pixels[at] = colour[0];
        _pixels[at + 1] = colour[1];
        _pixels[at + 2] = colour[2];
        _pixels[at + 3] = 255;
    }

    // The right and bottom edges are exclusive: Fill(0, 0, 2, 2) paints four pixels, and an empty
    // or reversed range paints nothing.
    void Fill(int x0, int y0, int x1, int y1, Colour colour) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                Plot(x, y, colour);
            }
        }
    }

    // A line of the given thickness; dashed lines skip every other run of 8 pixels.
    void Line(double x0, double y0, double x1, double y1, Colour colour, int thickness,
              bool dashed) {
        const double length = std::hypot(x1 - x0, y1 - y0);
        // Rounding the length up keeps neighbouring samples at most one pixel apart, so the line
        // has no holes. The minimum of 1 avoids dividing by zero when both ends coincide, and such
        // a line still paints a dot.
        const int steps = std::max(1, static_cast<int>(std::ceil(length)));
        for (int i = 0; i <= steps; ++i) {
            if (dashed && (i / 8) % 2 == 1) {
                continue;
            }
            const double t = static_cast<double>(i) / steps;
            const auto x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
            const auto y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
            // Stamps a square brush at each sample. Thickness 3 covers x - 1 to x + 1; an even
            // thickness cannot be centred, so 2 covers x - 1 and x.
            Fill(x - thickness / 2, y - thickness / 2, x - thickness / 2 + thickness,
                 y - thickness / 2 + thickness, colour);
        }
    }

    // The given position is the top left corner of the first glyph.
    void Text(int x, int y, const std::string& text, Colour colour) {
        for (const char letter : text) {
            if (const Glyph* glyph = FindGlyph(letter)) {
                for (int row = 0; row < 7; ++row) {
                    for (int column = 0; column < 5; ++column) {
                        if ((glyph->Rows[static_cast<size_t>(row)] >> (4 - column) & 1) != 0) {
                            Fill(x + column * TEXT_SCALE, y + row * TEXT_SCALE,
                                 x + (column + 1) * TEXT_SCALE, y + (row + 1) * TEXT_SCALE, colour);
                        }
                    }
                }
            }
            // Advances for unknown characters too, which leaves a gap and keeps the drawn width
            // equal to TextWidth.
            x += GLYPH_WIDTH * TEXT_SCALE;
        }
    }

    const std::vector<uint8_t>& GetPixels() const { return _pixels; }

private:
    int _width;
    int _height;
    std::vector<uint8_t> _pixels;
};

// A round step for about five ticks up to the largest value (1, 2 or 5 times a power of ten).
double NiceStep(double largest) {
    // The lower bound keeps log10 away from zero when the data is empty or all zero. For a largest
    // value of 16.7, rough is 3.34 and power is 1, so the step becomes 5.
    const double rough = std::max(largest, 1e-9) / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            return factor * power;
        }
    }
    // Reached when rough lies above 5 * power: a largest value of 34 gives rough 6.8 and a step of
    // 10.
    return 10.0 * power;
}

// Thousands are shortened when the step is at least 1000, so 2000 reads "2K", while with a step of
// 500 it stays "2000".
std::string TickLabel(double value, double step) {
    if (step >= 1000.0 && std::fmod(value, 1000.0) == 0.0) {
        return fmt::format("{}K", static_cast<int>(value / 1000.0));
    }
    return step >= 1.0 ? fmt::format("{}", static_cast<int>(value)) : fmt::format("{:.1f}", value);
}

// The plot area in pixels together with the data range it shows. Both axes start at zero, and MaxX
// and MaxY must be positive because the mappings divide by them.
struct Frame {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    double MaxX = 1.0;
    double MaxY = 1.0;

    double ToX(double x) const { return Left + (Right - Left) * x / MaxX; }

    // Flipped, because pixel rows count downwards while values grow upwards.
    double ToY(double y) const { return Bottom - (Bottom - Top) * y / MaxY; }
};

// The margins hold the tick labels on the left, the legend on the right, the captions above and
// the axis name below. The image must be wider than 380 and taller than 150 pixels for the plot
// area to have any size.
Frame FitFrame(const Chart& chart, int width, int height) {
    // The ranges start at 0 rather than the default 1, so data that stays below 1 still fills the
    // plot.
    Frame frame{90, 80, width - 290, height - 70, 0.0, 0.0};
    for (const ChartLine& line : chart.Lines) {
        for (const auto& [x, y] : line.Points) {
            frame.MaxX = std::max(frame.MaxX, x);
            frame.MaxY = std::max(frame.MaxY, y);
        }
    }
    const double stepX = NiceStep(frame.MaxX);
    const double stepY = NiceStep(frame.MaxY);
    frame.MaxX = std::max(stepX, std::ceil(frame.MaxX / stepX) * stepX);
    // Five percent of headroom keeps the highest point off the top edge: a maximum of 20 has step
    // 5, and 21 rounds up to 25. The outer max leaves one step of range when there is no data
    // above zero.
    frame.MaxY = std::max(stepY, std::ceil(frame.MaxY * 1.05 / stepY) * stepY);
    return frame;
}

void DrawAxes(Canvas& canvas, const Chart& chart, const Frame& frame) {
    const double stepX = NiceStep(frame.MaxX);
    const double stepY = NiceStep(frame.MaxY);
    // The hundredth of a step of slack keeps a tick at the end of the range when repeated adding
    // of a fraction such as 0.1 drifts just past it.
    for (double x = 0.0; x <= frame.MaxX + stepX * 0.01; x += stepX) {
        const auto px = static_cast<int>(std::lround(frame.ToX(x)));
        canvas.Line(px, frame.Top, px, frame.Bottom, GRID, 1, false);
        const std::string label = TickLabel(x, stepX);
        canvas.Text(px - TextWidth(label) / 2, frame.Bottom + 10, label, INK);
    }
    for (double y = 0.0; y <= frame.MaxY + stepY * 0.01; y += stepY) {
        const auto py = static_cast<int>(std::lround(frame.ToY(y)));
        canvas.Line(frame.Left, py, frame.Right, py, GRID, 1, false);
        const std::string label = TickLabel(y, stepY);
        canvas.Text(frame.Left - 10 - TextWidth(label), py - 7, label, INK);
    }
    // Drawn after the grid, whose lines at zero would otherwise paint over the axes.
    canvas.Line(frame.Left, frame.Top, frame.Left, frame.Bottom, INK, 2, false);
    canvas.Line(frame.Left, frame.Bottom, frame.Right, frame.Bottom, INK, 2, false);
    canvas.Text(10, 14, chart.Title, INK);
    canvas.Text((frame.Left + frame.Right - TextWidth(chart.AxisX)) / 2, frame.Bottom + 40,
                chart.AxisX, INK);
    canvas.Text(10, frame.Top - 34, chart.AxisY, INK);
}

void DrawLines(Canvas& canvas, const Chart& chart, const Frame& frame) {
    int legendY = frame.Top;
    for (const ChartLine& line : chart.Lines) {
        // Points are joined in stored order, without sorting. Starting at 1 means a line with no
        // points or a single one draws no segment.
        for (size_t i = 1; i < line.Points.size(); ++i) {
            canvas.Line(frame.ToX(line.Points[i - 1][0]), frame.ToY(line.Points[i - 1][1]),
                        frame.ToX(line.Points[i][0]), frame.ToY(line.Points[i][1]), line.Colour,
                        line.Dashed ? 2 : 3, line.Dashed);
        }
        // Solid lines get a 7x7 square on each point, so a single measurement is still visible.
        for (const auto& [x, y] : line.Points) {
            if (!line.Dashed) {
                const auto px = static_cast<int>(std::lround(frame.ToX(x)));
                const auto py = static_cast<int>(std::lround(frame.ToY(y)));
                canvas.Fill(px - 3, py - 3, px + 4, py + 4, line.Colour);
            }
        }
        // The legend sample uses the line's own thickness and dashing; its 30 pixels are long
        // enough to show two dashes.
        canvas.Line(frame.Right + 20, legendY + 7, frame.Right + 50, legendY + 7, line.Colour,
                    line.Dashed ? 2 : 3, line.Dashed);
        canvas.Text(frame.Right + 60, legendY, line.Name, INK);
        legendY += 26;
    }
}

} // namespace

engine::Result<void> WriteChartPng(const std::filesystem::path& path, const Chart& chart, int width,
                                   int height) {
    Canvas canvas(width, height);
    canvas.Fill(0, 0, width, height, WHITE);
    const Frame frame = FitFrame(chart, width, height);
    DrawAxes(canvas, chart, frame);
    DrawLines(canvas, chart, frame);
    // The last argument is the bytes per row, with no padding between rows. A return of 0 means
    // failure, which is passed to the caller as an error carrying the path.
    if (stbi_write_png(path.c_str(), width, height, 4, canvas.GetPixels().data(), width * 4) == 0) {
        return engine::Error("{}: the chart could not be written (is the folder there and "
                             "writable?)",
                             path.string());
    }
    return engine::Ok();
}

} // namespace bench
