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

/// The screen the game draws on: its size in pixels and the insets of its safe area.
/// Main thread only.
class Screen {
public:
    static glm::ivec2 GetSize() { return _size; }

    static void SetSize(glm::ivec2 size) { _size = size; }

    static SafeAreaInsets GetSafeAreaInsets() { return _insets; }

    static void SetSafeAreaInsets(SafeAreaInsets insets) { _insets = insets; }

    /// Back to the phone-sized default with no insets (tests and a new run).
    static void Reset() {
        _size = DEFAULT_SIZE;
        _insets = {};
    }

    static constexpr glm::ivec2 DEFAULT_SIZE{540, 960};

private:
    static inline glm::ivec2 _size = DEFAULT_SIZE;
    static inline SafeAreaInsets _insets;
};

} // namespace engine
