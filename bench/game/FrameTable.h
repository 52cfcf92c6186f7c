#pragma once

#include "app/FrameTimings.h"
#include "engine/core/Result.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

/// Reads a timings file written by the game (frame,alive,stuck,awake,<phase>_ms...,frame_ms)
/// back into samples; the error names the file, the line and what is wrong.
engine::Result<std::vector<app::FrameSample>> ParseTimings(std::string_view fileName,
                                                           std::string_view text);

/// The time of a frame spent outside every phase: waiting at its end for the physics step.
double GetWaitMs(const app::FrameSample& frame);

/// The frame without its rendering.
double GetGameMs(const app::FrameSample& frame);

/// Means (and a few 95th percentiles) of a group of frames.
struct FrameGroup {
    std::string Label;
    int Frames = 0;
    double Alive = 0.0;
    double Stuck = 0.0;
    double Awake = 0.0;
    std::array<double, app::FRAME_PHASE_COUNT> PhaseMs{};
    double WaitMs = 0.0;
    double FrameMs = 0.0;
    double GameMs = 0.0;
    double GameP95Ms = 0.0;
    double FrameP95Ms = 0.0;
};

FrameGroup SummarizeGroup(std::string label, std::span<const app::FrameSample> frames);

/// The frames grouped by grains alive: group i holds [edges[i], edges[i + 1]), the last one
/// everything from the last edge up. Empty groups are left out.
std::vector<FrameGroup> GroupByGrains(std::span<const app::FrameSample> frames,
                                      std::span<const int> edges);

/// The groups as a text table: one row per group, a column per phase (mean ms).
std::string FormatTable(std::span<const FrameGroup> groups);

/// The exponent b of the least-squares fit log(ms) = a + b log(grains alive) over the groups,
/// with ms the given field of each group: 1 is linear growth. 0 with fewer than two groups.
double FitGrowthExponent(std::span<const FrameGroup> groups, double FrameGroup::*cost);

} // namespace bench
