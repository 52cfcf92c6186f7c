#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

/// The frame clock that scene components and systems read: the delta time of the current frame.
/// Written only by the frame loop, on the main thread.
class Time {
public:
    /// Delta time of the current frame, in seconds.
    static float DeltaTime() { return _deltaTime; }

    /// Begins a frame that lasts deltaSeconds. Called by the frame loop only.
    static void BeginFrame(float deltaSeconds);

    /// Back to before the first frame (tests and a new run).
    static void Reset();

private:
    static inline float _deltaTime = 0.0f;
};

/// Measures wall-clock time on a steady clock, for frame timings and benchmarks.
class Stopwatch {
public:
    Stopwatch()
        : _start(std::chrono::steady_clock::now()) {}

    /// Milliseconds since construction or the last Restart.
    double ElapsedMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _start)
            .count();
    }

    void Restart() { _start = std::chrono::steady_clock::now(); }

private:
    std::chrono::steady_clock::time_point _start;
};

} // namespace engine
