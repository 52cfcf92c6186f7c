#pragma once

#include "app/FrameTimings.h"
#include "app/LiveObjects.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace app {

/// Grain counters of a run: made = alive + destroyed at every moment.
struct GrainCounts {
    int Made = 0;
    int Alive = 0;
    int Stuck = 0;
    int Destroyed = 0;
    int Undone = 0; // destroyed by undo (counted in Destroyed too)
};

/// Resident memory over a run, in kibibytes. The warm-up is the run's first tenth: what the
/// process still takes on after it is growth that long play would keep adding.
struct ResidentMemory {
    int WarmupFrames = 0;
    int64_t StartKb = 0;          // before the scene loaded
    int64_t AfterWarmupKb = 0;    // at the end of the warm-up
    int64_t MaxAfterWarmupKb = 0; // the most seen after it (sampled every second of frames)
    int64_t EndKb = 0;            // after the last frame
};

/// How a window drew its frames; empty for a headless run.
struct WindowFrames {
    std::string Pacing;  // "vsync" or "timer"; empty without a window
    int RefreshRate = 0; // frames a second the frames were paced at
    int Sleeps = 0;      // times it stopped drawing, with nothing to draw, until woken
    double SleptSeconds = 0.0;
};

/// What the run report says of a run besides its frame timings.
struct RunSummary {
    int Frames = 0;
    float DeltaTime = 0.0f;
    uint64_t Seed = 0;
    int Threads = 0;
    std::string Scene;
    int StageIndex = -1; // -1 in a scene without game state
    std::string StageName;
    int ColorIndex = 0;
    bool End = false;
    float EndInterp = 0.0f;
    float Coverage = 0.0f; // share of the stage's glued cells under a stuck grain
    GrainCounts Grains;
    int PausedFrames = 0;
    int EventsDelivered = 0;
    int EventsUndelivered = 0; // due after the last frame, or named what nothing answered to
    LiveObjects BeforeLoad;    // before the scene loaded
    LiveObjects AfterLoad;     // after it loaded, before its first frame
    LiveObjects AfterWarmup;   // at the end of the warm-up: long play must not grow past it
    LiveObjects LastFrame;     // after the last frame
    LiveObjects AfterClose;    // once the scene closed again: a leak shows against BeforeLoad
    ResidentMemory Resident;
    std::string SoundDevice; // the audio driver played through; empty when silent
    bool Muted = false;
    WindowFrames Window;
};

/// One live grain at the end of a run.
struct GrainRow {
    uint64_t Entity = 0;
    bool Stuck = false;
    int ColorIndex = 0;
    glm::vec3 World{0.0f};
    glm::vec3 Local{0.0f};                      // in the paper's space
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f}; // in world space
};

/// The run report, as JSON text.
std::string FormatReport(const RunSummary& summary, const std::vector<FrameSample>& samples);

/// The per-frame timing file, as CSV text with a header.
std::string FormatTimings(const std::vector<FrameSample>& samples);

/// The grains dump, as CSV text with a header.
std::string FormatGrains(const std::vector<GrainRow>& grains);

} // namespace app
