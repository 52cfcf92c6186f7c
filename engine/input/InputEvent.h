#pragma once

#include "engine/core/Screen.h"

#include <glm/vec2.hpp>

#include <string>
#include <variant>

namespace engine {

enum class PointerPhase {
    Down,
    Move,
    Up,
};

/// A pointer (mouse or touch) in window pixels, origin at the top-left corner.
struct PointerEvent {
    PointerPhase Phase = PointerPhase::Down;
    int PointerId = 0; // the mouse and the first touch are 0
    glm::vec2 Position{0.0f};
};

/// A key press, by the key's lower-case name ("space", "escape", "a").
struct KeyEvent {
    std::string Name;
};

/// A click on the UI element with this name, as if the pointer went down and up on it.
struct ClickEvent {
    std::string Target;
};

enum class AppState {
    Paused,
    Resumed,
    Focused,
    Unfocused,
};

/// The app went to the background or came back, or gained or lost focus.
struct AppEvent {
    AppState State = AppState::Resumed;
};

struct SafeAreaEvent {
    SafeAreaInsets Insets;
};

using InputEvent = std::variant<PointerEvent, KeyEvent, ClickEvent, AppEvent, SafeAreaEvent>;

} // namespace engine
