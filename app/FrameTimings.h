#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace app {

/// The phases of one frame, in the order they run.
enum class FramePhase {
    Input,
    BeginCommands,
    UiEvents,
    SceneUpdate,
    Simulation,
    ScenePhysics,
    Render,
    EndFrame,
};

inline constexpr int FRAME_PHASE_COUNT = 8;

/// The phase's name in reports and timing files ("begin_commands").
std::string_view PhaseName(FramePhase phase);

/// What the timing file records of one frame besides its phases.
struct FrameSample {
    int Frame = 0;
    int Alive = 0;
    int Stuck = 0;
    int Awake = 0;
    std::array<double, FRAME_PHASE_COUNT> PhaseMs{};
    double FrameMs = 0.0;
    // In a window, around the frame's own work:
    double WaitMs = 0.0;     // the pacer's wait for the frame's turn, before it began
    double PresentMs = 0.0;  // showing it: the copy to the window and the swap (a vsync wait too)
    double IntervalMs = 0.0; // from its start to the next frame's, a sleep while idle left out
};

/// Mean, median, 95th and 99th percentiles and maximum of a series, in milliseconds.
struct TimingSummary {
    double Mean = 0.0;
    double P50 = 0.0;
    double P95 = 0.0;
    double Max = 0.0;
    double P99 = 0.0;
};

/// Summarises a series; all zero when it is empty. Percentiles take the nearest rank.
TimingSummary Summarize(std::vector<double> values);

} // namespace app
