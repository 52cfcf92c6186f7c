#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// Frame times of a stretch of frames from a --timings file: from each frame's start to the next
// one's (a sleep left out), as a player sees them.
struct FrameTimes {
    int Frames = 0;
    double P50 = 0.0;
    double P95 = 0.0;
    double P99 = 0.0;
    double Max = 0.0;
};

// The frames from fromFrame up to toFrame, by the file's interval_ms column.
inline FrameTimes IntervalsOf(const std::string& csv, int fromFrame, int toFrame) {
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    const auto column = static_cast<size_t>(std::count(
        line.begin(), line.begin() + static_cast<std::ptrdiff_t>(line.find("interval_ms")), ','));
    std::vector<double> intervals;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            fields.push_back(cell);
        }
        const int frame = std::stoi(fields[0]);
        if (frame >= fromFrame && frame < toFrame && column < fields.size()) {
            intervals.push_back(std::stod(fields[column]));
        }
    }
    FrameTimes times;
    times.Frames = static_cast<int>(intervals.size());
    if (intervals.empty()) {
        return times;
    }
    std::sort(intervals.begin(), intervals.end());
    const auto rank = [&intervals](double share) {
        const auto index =
            static_cast<size_t>(std::ceil(share * static_cast<double>(intervals.size())));
        return intervals[std::clamp<size_t>(index, 1, intervals.size()) - 1];
    };
    times.P50 = rank(0.50);
    times.P95 = rank(0.95);
    times.P99 = rank(0.99);
    times.Max = intervals.back();
    return times;
}

} // namespace testing_support
