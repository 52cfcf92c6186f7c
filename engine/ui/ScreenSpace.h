#pragma once

#include "engine/core/Screen.h"

#include <glm/vec2.hpp>

namespace engine {

// The one place where window coordinates meet screen coordinates. Input events carry window
// pixels from the top-left corner, y down; the UI, cameras and safe area use screen pixels from
// the lower-left corner, y up. The window's pixels are the screen's (Screen::GetSize()).

/// A point in window pixels as a point in screen pixels.
inline glm::vec2 WindowToScreenPoint(glm::vec2 window) {
    return {window.x, static_cast<float>(Screen::GetSize().y) - window.y};
}

/// A point in screen pixels as a point in window pixels.
inline glm::vec2 ScreenToWindowPoint(glm::vec2 screen) {
    return {screen.x, static_cast<float>(Screen::GetSize().y) - screen.y};
}

/// A movement in window pixels as a movement in screen pixels.
inline glm::vec2 WindowToScreenDelta(glm::vec2 delta) {
    return {delta.x, -delta.y};
}

} // namespace engine
