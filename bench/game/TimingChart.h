#pragma once

#include "engine/core/Result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

/// One series of a line chart: points (x, y) in data units, drawn in order.
struct ChartLine {
    std::string Name;
    std::array<uint8_t, 3> Colour{0, 0, 0};
    std::vector<std::array<double, 2>> Points;
    bool Dashed = false; // goal lines
};

/// What a chart shows: its lines on linear axes from zero to the largest value.
struct Chart {
    std::string Title;
    std::string AxisX;
    std::string AxisY;
    std::vector<ChartLine> Lines;
};

/// Draws the chart into an RGBA picture of width x height pixels (axes, ticks, labels, legend;
/// text in a built-in 5x7 pixel font, upper case) and writes it as a PNG file.
engine::Result<void> WriteChartPng(const std::filesystem::path& path, const Chart& chart,
                                   int width = 1100, int height = 680);

} // namespace bench
