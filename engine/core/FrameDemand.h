#pragma once

#include <utility>

namespace engine {

/// Whether something on screen is still moving on its own (a fade, a tween, a turn, a spinner),
/// so that the next frame must be drawn even if no input comes and no body is awake. What
/// animates asks for the next frame in each update in which it moved; the frame loop takes the
/// request once a frame, and a window with no request, no input and no sound sleeps until the
/// next event. Main thread only.
class FrameDemand {
public:
    /// Something moved this frame and moves on: draw the next one too.
    static void RequestNextFrame() { _requested = true; }

    /// Whether a frame was asked for since the last call; clears the request. The frame loop only.
    static bool Take() { return std::exchange(_requested, false); }

private:
    static inline bool _requested = false;
};

} // namespace engine
