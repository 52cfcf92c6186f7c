#pragma once

#include <glm/vec2.hpp>

namespace engine {

/// What a pointer handler learns of a pointer event: which pointer, where it is and how far it
/// moved since its previous event, in screen pixels (origin bottom-left, as the UI uses).
struct PointerEventData {
    int PointerId = 0;
    glm::vec2 Position{0.0f};
    glm::vec2 Delta{0.0f};
};

} // namespace engine
