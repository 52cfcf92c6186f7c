#pragma once

#include "engine/ui/CanvasCamera.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>
#include <vector>

namespace engine {

class Canvas;
class Graphic;
class UiRect;

/// A graphic under a screen point. The pointers are good until the end of the frame.
struct UiRaycastHit {
    Graphic* Target = nullptr;
    Canvas* RootCanvas = nullptr;
    glm::vec3 WorldPosition{0.0f}; // where the point meets the graphic's plane
};

/// The ray along which a root canvas sees a screen point (pixels from the lower-left): through its
/// camera, or straight into the screen for an overlay (and for a camera canvas without camera).
/// Nothing for a world canvas without camera.
std::optional<UiRay> GetScreenRay(const Canvas& rootCanvas, glm::vec2 screenPoint);

/// Where a world point of the root canvas's UI lands on the screen, in pixels from the lower-left.
glm::vec2 GetScreenPoint(const Canvas& rootCanvas, glm::vec3 worldPoint);

/// Where the ray meets the rect's plane, in the rect's local space (origin at the pivot).
std::optional<glm::vec3> IntersectRectPlane(const UiRect& rect, const UiRay& ray);

/// Every active raycast-target graphic whose rect holds the screen point, top-most first: later
/// root canvases before earlier ones (GetRootCanvases order), later in draw order before earlier.
std::vector<UiRaycastHit> RaycastAll(glm::vec2 screenPoint);

/// The top-most of RaycastAll, or nothing.
std::optional<UiRaycastHit> RaycastTopMost(glm::vec2 screenPoint);

} // namespace engine
