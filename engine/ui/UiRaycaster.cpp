/*
 * Finds the graphics under a screen point by casting one ray per root canvas. Each rect that may
 * take events meets the ray with its own plane, and the meeting point is tested in the rect's
 * local space, so rotated and scaled rects need no special case. Hits are gathered in draw order
 * and reversed at the end. No result is kept between calls.
 */
#include "engine/ui/UiRaycaster.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiHierarchy.h"
#include "engine/ui/UiRect.h"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>

namespace engine {

namespace {

// Far enough behind every overlay element that a straight ray into the screen starts in front.
constexpr float OVERLAY_RAY_START_Z = -100000.0f;

void CollectHits(Canvas& root, glm::vec2 screenPoint, std::vector<UiRaycastHit>& hits) {
    const std::optional<UiRay> ray = GetScreenRay(root, screenPoint);
    if (!ray) {
        return;
    }
    VisitInDrawOrder(root.GetUiRect(), [&](UiRect& rect, const UiBranchState& state) {
        // This ends only the current rect's visit. The children are still visited, but they
        // inherit the false state, which no group below can turn back to true.
        if (!state.Raycastable) {
            return;
        }
        for (const auto& component : rect.GetSceneObject().GetComponents()) {
            auto* graphic = dynamic_cast<Graphic*>(component.get());
            if (graphic == nullptr || !graphic->RaycastTarget || !graphic->IsActiveAndEnabled()) {
                continue;
            }
            const std::optional<glm::vec3> local = IntersectRectPlane(rect, *ray);
            // Only the rectangle counts; the graphic's colour and texture play no part.
            if (local && rect.GetRect().Contains(glm::vec2(*local))) {
                hits.push_back({graphic, &root, rect.TransformPoint(*local)});
            }
        }
    });
}

} // namespace

std::optional<UiRay> GetScreenRay(const Canvas& rootCanvas, glm::vec2 screenPoint) {
    const std::optional<CameraProjection> camera = rootCanvas.GetCameraProjection();
    switch (rootCanvas.RenderMode) {
        case CanvasRenderMode::ScreenOverlay:
            break;
        case CanvasRenderMode::ScreenCamera:
            if (camera) {
                return camera->ScreenPointToRay(screenPoint);
            }
            break;
        case CanvasRenderMode::World:
            if (camera) {
                return camera->ScreenPointToRay(screenPoint);
            }
            // There is no straight-ray fallback here, and CollectHits takes the empty result as no
            // hits.
            return std::nullopt;
    }
    // World x and y serve as pixels here: point (200, 300) gives a ray that crosses every
    // unrotated plane at x 200, y 300.
    return UiRay{{screenPoint, OVERLAY_RAY_START_Z}, {0.0f, 0.0f, 1.0f}};
}

glm::vec2 GetScreenPoint(const Canvas& rootCanvas, glm::vec3 worldPoint) {
    const std::optional<CameraProjection> camera = rootCanvas.GetCameraProjection();
    if (rootCanvas.RenderMode != CanvasRenderMode::ScreenOverlay && camera) {
        return glm::vec2(camera->WorldToScreenPoint(worldPoint));
    }
    return glm::vec2(worldPoint);
}

std::optional<glm::vec3> IntersectRectPlane(const UiRect& rect, const UiRay& ray) {
    const glm::mat4 toWorld = rect.GetLocalToWorld();
    const glm::vec3 origin(toWorld[3]);
    const glm::vec3 normal = glm::mat3(toWorld) * glm::vec3(0.0f, 0.0f, 1.0f);
    // Tested before normalizing, which would divide by the zero length.
    if (glm::dot(normal, normal) == 0.0f) {
        return std::nullopt; // scaled to nothing: no plane to hit
    }
    const std::optional<glm::vec3> world = IntersectPlane(ray, origin, glm::normalize(normal));
    if (!world) {
        return std::nullopt;
    }
    return rect.InverseTransformPoint(*world);
}

std::vector<UiRaycastHit> RaycastAll(glm::vec2 screenPoint) {
    std::vector<UiRaycastHit> hits;
    for (Canvas* root : Canvas::GetRootCanvases()) {
        CollectHits(*root, screenPoint, hits);
    }
    // One reversal turns both orders round: hits a1, a2 from the first canvas and b1 from the
    // second become b1, a2, a1.
    std::reverse(hits.begin(), hits.end());
    return hits;
}

std::optional<UiRaycastHit> RaycastTopMost(glm::vec2 screenPoint) {
    // The full list is needed, because the top-most hit is the last one found.
    std::vector<UiRaycastHit> hits = RaycastAll(screenPoint);
    if (hits.empty()) {
        return std::nullopt;
    }
    return hits.front();
}

} // namespace engine
