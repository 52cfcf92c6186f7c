#pragma once

#include "engine/input/InputEvent.h"

#include <glm/vec2.hpp>

#include <span>
#include <string_view>
#include <vector>

namespace engine {

/// This frame's input, whether it came from the window or from a script: the events in the order
/// they happened, and the pointer's state after them. Written by the frame loop at the start of the
/// frame; read by the UI and scene components during it. Main thread only.
class Input {
public:
    /// Starts a frame with these events and updates pointer, keys and screen state from them.
    static void BeginFrame(std::vector<InputEvent> events);

    static std::span<const InputEvent> GetFrameEvents() { return State().Events; }

    /// Where the primary pointer is (or was last), in window pixels from the top-left.
    static glm::vec2 GetPointerPosition() { return State().PointerPosition; }

    static bool IsPointerDown() { return State().PointerDown; }

    /// True when the key was pressed this frame.
    static bool WasKeyPressed(std::string_view name);

    /// Back to no events, pointer up at the origin (tests and a new run).
    static void Reset();

private:
    struct FrameState {
        std::vector<InputEvent> Events;
        glm::vec2 PointerPosition{0.0f};
        bool PointerDown = false;
    };

    static FrameState& State();
};

} // namespace engine
