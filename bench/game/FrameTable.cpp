/*
 * Turns the text of a timings file into frame samples, and samples into averaged groups, a text
 * table and a growth exponent. ParseTimings checks the header, hands each later line to ParseRow
 * and stops at the first one that is wrong. GroupByGrains sorts samples into ranges of grains
 * alive and has SummarizeGroup average each range that holds frames; FormatTable and
 * FitGrowthExponent then work on those groups alone. The order of the phases ties the parts
 * together: the columns, the PhaseMs array and the table headings all follow it. Nothing is kept
 * between calls.
 */
#include "bench/game/FrameTable.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <numeric>

namespace bench {

namespace {

// Empty fields are kept: "1,,3" gives three fields and an empty line gives one. The views point
// into the line, so its text must outlive them.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = line.find(',', start);
        // At the last field comma is npos, and the resulting huge length is cut by substr to the
        // end of the line.
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// The columns the table reads, first in the header; the game may add columns after them. A file
// of another layout is refused, not misread.
std::vector<std::string> ExpectedHeader() {
    // ParseRow reads fields by position, so this order must match its indices: four counts, the
    // phases in enum order, then the frame time.
    std::vector<std::string> names = {"frame", "alive", "stuck", "awake"};
    for (int i = 0; i < app::FRAME_PHASE_COUNT; ++i) {
        names.push_back(fmt::format("{}_ms", app::PhaseName(static_cast<app::FramePhase>(i))));
    }
    names.emplace_back("frame_ms");
    return names;
}

template <class T>
bool ParseNumber(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be used up: "12" parses, while "12ms", "12 " and an empty field do not.
    return error == std::errc() && end == text.data() + text.size();
}

engine::Result<app::FrameSample> ParseRow(std::string_view fileName, int lineNumber,
                                          std::string_view line, size_t columns) {
    const std::vector<std::string_view> fields = SplitFields(line);
    // The count must equal the header's, which is at least the number of expected columns. That
    // keeps the fixed indices below in range; added columns are counted here but not parsed.
    if (fields.size() != columns) {
        return engine::Error("{}:{}: {} fields, the header has {}", fileName, lineNumber,
                             fields.size(), columns);
    }
    app::FrameSample sample;
    // Parsing stops at the first bad field and leaves the rest at their defaults, which does not
    // matter because the sample is then dropped for an error.
    bool parsed = ParseNumber(fields[0], sample.Frame) && ParseNumber(fields[1], sample.Alive)
                  && ParseNumber(fields[2], sample.Stuck) && ParseNumber(fields[3], sample.Awake);
    for (int i = 0; i < app::FRAME_PHASE_COUNT; ++i) {
        parsed = parsed && ParseNumber(fields[4 + static_cast<size_t>(i)], sample.PhaseMs[i]);
    }
    parsed = parsed && ParseNumber(fields[4 + app::FRAME_PHASE_COUNT], sample.FrameMs);
    if (!parsed) {
        return engine::Error("{}:{}: a field is not a number: '{}'", fileName, lineNumber, line);
    }
    return sample;
}

double Mean(std::span<const double> values) {
    return values.empty() ? 0.0
                          : std::accumulate(values.begin(), values.end(), 0.0)
                                / static_cast<double>(values.size());
}

// 2000 becomes "2k", 1500 stays "1500" and 0 becomes "0k".
std::string GrainsLabel(int grains) {
    return grains % 1000 == 0 ? fmt::format("{}k", grains / 1000) : fmt::format("{}", grains);
}

} // namespace

// Text with no lines at all gives an empty list, not an error.
engine::Result<std::vector<app::FrameSample>> ParseTimings(std::string_view fileName,
                                                           std::string_view text) {
    std::vector<app::FrameSample> samples;
    const std::vector<std::string> header = ExpectedHeader();
    size_t columns = header.size();
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline ends at the end of the text; start then lands one past it
        // and the loop stops.
        end = end == std::string_view::npos ? text.size() : end;
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (lineNumber == 1) {
            const std::vector<std::string_view> names = SplitFields(line);
            // The size is tested first because std::equal reads as many names as the expected
            // header has.
            if (names.size() < header.size()
                || !std::equal(header.begin(), header.end(), names.begin())) {
                return engine::Error("{}:1: the header is '{}', expected it to begin with the "
                                     "columns {}",
                                     fileName, line, fmt::join(header, ","));
            }
            // From here on rows are held to the file's own column count, which may be larger than
            // the expected one.
            columns = names.size();
            continue;
        }
        // Skipped only after being counted, so that the line numbers in errors still match the
        // file.
        if (line.empty()) {
            continue;
        }
        engine::Result<app::FrameSample> sample = ParseRow(fileName, lineNumber, line, columns);
        if (!sample) {
            return sample.Error();
        }
        samples.push_back(*sample);
    }
    return samples;
}

double GetWaitMs(const app::FrameSample& frame) {
    const double phases = std::accumulate(frame.PhaseMs.begin(), frame.PhaseMs.end(), 0.0);
    // A frame of 16 ms whose phases add up to 14.5 ms waited 1.5 ms. Rounding can push the sum
    // past the frame time, hence the floor at 0.
    return std::max(frame.FrameMs - phases, 0.0);
}

double GetGameMs(const app::FrameSample& frame) {
    // The wait stays in: only the render phase is taken off.
    return frame.FrameMs - frame.PhaseMs[static_cast<size_t>(app::FramePhase::Render)];
}

// Adds up in the group's own fields, then divides by the frame count. An empty span returns early
// with Frames at 0 and all figures 0, which avoids dividing by zero.
FrameGroup SummarizeGroup(std::string label, std::span<const app::FrameSample> frames) {
    FrameGroup group;
    group.Label = std::move(label);
    group.Frames = static_cast<int>(frames.size());
    if (frames.empty()) {
        return group;
    }
    // The single values are kept because a percentile cannot be had from a running sum.
    std::vector<double> game;
    std::vector<double> whole;
    std::vector<double> wait;
    for (const app::FrameSample& frame : frames) {
        group.Alive += frame.Alive;
        group.Stuck += frame.Stuck;
        group.Awake += frame.Awake;
        for (size_t i = 0; i < frame.PhaseMs.size(); ++i) {
            group.PhaseMs[i] += frame.PhaseMs[i];
        }
        game.push_back(GetGameMs(frame));
        whole.push_back(frame.FrameMs);
        wait.push_back(GetWaitMs(frame));
    }
    const auto count = static_cast<double>(frames.size());
    group.Alive /= count;
    group.Stuck /= count;
    group.Awake /= count;
    for (double& phase : group.PhaseMs) {
        phase /= count;
    }
    group.WaitMs = Mean(wait);
    group.FrameMs = Mean(whole);
    group.GameMs = Mean(game);
    group.GameP95Ms = app::Summarize(game).P95;
    group.FrameP95Ms = app::Summarize(whole).P95;
    return group;
}

// The edges must ascend. With {0, 2000, 5000} a frame of 1999 grains falls in "0k-2k", one of 2000
// in "2k-5k" and one of 5000 in "5k+". Frames below the first edge are in no group.
std::vector<FrameGroup> GroupByGrains(std::span<const app::FrameSample> frames,
                                      std::span<const int> edges) {
    std::vector<FrameGroup> groups;
    for (size_t i = 0; i < edges.size(); ++i) {
        const int low = edges[i];
        const bool last = i + 1 == edges.size();
        // The 0 is a placeholder: neither the test nor the label uses high for the last group.
        const int high = last ? 0 : edges[i + 1];
        std::vector<app::FrameSample> inside;
        for (const app::FrameSample& frame : frames) {
            if (frame.Alive >= low && (last || frame.Alive < high)) {
                inside.push_back(frame);
            }
        }
        if (inside.empty()) {
            continue;
        }
        const std::string label =
            last ? GrainsLabel(low) + "+" : GrainsLabel(low) + "-" + GrainsLabel(high);
        groups.push_back(SummarizeGroup(label, inside));
    }
    return groups;
}

std::string FormatTable(std::span<const FrameGroup> groups) {
    std::string text =
        fmt::format("{:<12}{:>7}{:>8}{:>7}{:>7}", "grains", "frames", "alive", "stuck", "awake");
    for (int i = 0; i < app::FRAME_PHASE_COUNT; ++i) {
        // Short column names: the phases as the timings file names them, abbreviated.
        static constexpr std::array<const char*, app::FRAME_PHASE_COUNT> SHORT = {
            "input", "begin", "ui", "scene", "sim", "sphys", "render", "end"};
        text += fmt::format("{:>9}", SHORT[static_cast<size_t>(i)]);
    }
    text += fmt::format("{:>9}{:>9}{:>9}{:>9}\n", "wait", "frame", "game", "gameP95");
    for (const FrameGroup& group : groups) {
        // The widths repeat those of the heading line above; change both together or the columns
        // drift apart.
        text += fmt::format("{:<12}{:>7}{:>8.0f}{:>7.0f}{:>7.0f}", group.Label, group.Frames,
                            group.Alive, group.Stuck, group.Awake);
        for (const double phase : group.PhaseMs) {
            text += fmt::format("{:>9.3f}", phase);
        }
        text += fmt::format("{:>9.3f}{:>9.3f}{:>9.3f}{:>9.3f}\n", group.WaitMs, group.FrameMs,
                            group.GameMs, group.GameP95Ms);
    }
    return text;
}

// A power law is a straight line between logarithms, and the exponent is its slope. From 1000
// grains at 2 ms to 2000 at 4 ms the slope is 1; at 8 ms it would be 2. Each group weighs the
// same, however many frames it holds.
double FitGrowthExponent(std::span<const FrameGroup> groups, double FrameGroup::*cost) {
    std::vector<std::pair<double, double>> points;
    for (const FrameGroup& group : groups) {
        // The logarithm needs positive values, so groups without grains or cost are left out of
        // the fit.
        if (group.Alive > 0.0 && group.*cost > 0.0) {
            points.emplace_back(std::log(group.Alive), std::log(group.*cost));
        }
    }
    if (points.size() < 2) {
        return 0.0;
    }
    double meanX = 0.0;
    double meanY = 0.0;
    for (const auto& [x, y] : points) {
        meanX += x;
        meanY += y;
    }
    meanX /= static_cast<double>(points.size());
    meanY /= static_cast<double>(points.size());
    double covariance = 0.0;
    double variance = 0.0;
    for (const auto& [x, y] : points) {
        covariance += (x - meanX) * (y - meanY);
        variance += (x - meanX) * (x - meanX);
    }
    // With all points at the same number of grains there is no slope to find, and the result is 0.
    return variance > 0.0 ? covariance / variance : 0.0;
}

} // namespace bench
