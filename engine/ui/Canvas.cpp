/*
 * Fits root screen canvases to the screen or the camera's view and answers questions about canvas
 * nesting. Refresh is the centre: it picks a scale factor, sizes the rect in canvas units, then
 * lets one of two helpers place it in the world. Nesting is found by climbing parent rects on each
 * query, so nothing needs updating when the hierarchy changes. The stored factor is that of the
 * last Refresh that got as far as computing one, which is what GetScaleFactor reports.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/Screen.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/ui/CanvasFit.h"
#include "engine/ui/UiRect.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

Canvas* CanvasOn(const SceneObject& object) {
    Canvas* canvas = object.GetComponent<Canvas>();
    // A canvas on its way out counts as absent, so the canvases below it already find their new
    // root.
    return canvas != nullptr && !canvas->IsBeingDestroyed() ? canvas : nullptr;
}

// Overlay: canvas units scaled to pixels, centred on the screen, so world space is screen pixels.
void PlaceOverlay(UiRect& rect, glm::vec2 screen, float scale) {
    // On a 1080 by 1920 screen with factor 2 the rect is 540 by 960 units, scaled by 2 about (540,
    // 960), and so covers pixels 0 to 1080 and 0 to 1920.
    rect.AnchoredPosition = screen * 0.5f;
    rect.LocalZ = 0.0f;
    rect.LocalRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    rect.LocalScale = glm::vec3(scale);
}

// Camera: the plane at the given depth that exactly fills the view, facing the camera.
void PlaceInFrontOfCamera(UiRect& rect, const CameraProjection& camera, float depth) {
    const glm::vec2 screen = camera.ScreenSize;
    const glm::vec2 canvasHalf = rect.SizeDelta * 0.5f;
    const glm::vec3 center = camera.ScreenPointAtDepth(screen * 0.5f, depth);
    // The world vector of one canvas unit: centre to screen edge, divided by half the canvas. If
    // that edge lies 27 world units away and the canvas is 540 wide, the length is 27 / 270 = 0.1.
    const glm::vec3 right =
        (camera.ScreenPointAtDepth({screen.x, screen.y * 0.5f}, depth) - center) / canvasHalf.x;
    const glm::vec3 up =
        (camera.ScreenPointAtDepth({screen.x * 0.5f, screen.y}, depth) - center) / canvasHalf.y;
    const glm::vec3 xAxis = glm::normalize(right);
    const glm::vec3 yAxis = glm::normalize(up);
    rect.AnchoredPosition = glm::vec2(center);
    rect.LocalZ = center.z;
    // The cross product completes a right-handed basis, which quat_cast needs to yield a pure
    // rotation; the lengths go into the scale instead.
    rect.LocalRotation = glm::quat_cast(glm::mat3(xAxis, yAxis, glm::cross(xAxis, yAxis)));
    // Depth has no extent of its own on screen, so local z borrows the horizontal scale.
    rect.LocalScale = glm::vec3(glm::length(right), glm::length(up), glm::length(right));
}

} // namespace

void Canvas::OnCreate() {
    UiRect::Require(GetSceneObject());
    Refresh();
}

std::optional<CameraProjection> Canvas::GetCameraProjection() const {
    const ICanvasCamera* camera = GetCamera();
    if (camera == nullptr) {
        return std::nullopt;
    }
    return camera->GetCameraProjection();
}

float Canvas::GetScaleFactor() const {
    const Canvas& root = GetRootCanvas();
    // The root's mode decides, not this canvas's own, because a nested canvas is drawn through its
    // root.
    if (root.RenderMode == CanvasRenderMode::World) {
        return 1.0f;
    }
    return root._appliedScaleFactor;
}

bool Canvas::IsRootCanvas() const {
    for (const UiRect* rect = GetUiRect().GetParent(); rect != nullptr; rect = rect->GetParent()) {
        if (CanvasOn(rect->GetSceneObject()) != nullptr) {
            return false;
        }
    }
    return true;
}

Canvas& Canvas::GetRootCanvas() const {
    // Components are never const objects; only this query is.
    Canvas* root = const_cast<Canvas*>(this);
    // The climb doesn't stop at the first canvas found: each higher one replaces it, so with A
    // above B above C, C answers A.
    for (const UiRect* rect = GetUiRect().GetParent(); rect != nullptr; rect = rect->GetParent()) {
        if (Canvas* canvas = CanvasOn(rect->GetSceneObject())) {
            root = canvas;
        }
    }
    return *root;
}

UiRect& Canvas::GetUiRect() const {
    return UiRect::Require(GetSceneObject());
}

float Canvas::ComputeScaleFactor(glm::vec2 screenSize) const {
    const CanvasFit* scaler = GetSceneObject().GetComponent<CanvasFit>();
    // A disabled CanvasFit counts as none, which leaves one canvas unit per pixel.
    const float factor =
        scaler != nullptr && scaler->IsEnabled() ? scaler->ComputeScaleFactor(screenSize) : 1.0f;
    // A zero or broken factor would divide the canvas size by zero.
    return std::isfinite(factor) && factor > 0.0f ? factor : 1.0f;
}

void Canvas::Refresh() {
    if (RenderMode != CanvasRenderMode::ScreenOverlay
        && RenderMode != CanvasRenderMode::ScreenCamera) {
        return;
    }
    if (!IsRootCanvas()) {
        return;
    }
    const glm::vec2 screen(Screen::GetSize());
    // An empty screen keeps the previous factor and layout rather than collapsing the canvas to
    // zero size.
    if (screen.x <= 0.0f || screen.y <= 0.0f) {
        return;
    }
    _appliedScaleFactor = ComputeScaleFactor(screen);
    UiRect& rect = GetUiRect();
    // With both anchors on one point and a central pivot, SizeDelta is the whole canvas size and
    // AnchoredPosition its centre. Both placement helpers count on this.
    rect.AnchorMin = glm::vec2(0.0f);
    rect.AnchorMax = glm::vec2(0.0f);
    rect.Pivot = glm::vec2(0.5f);
    rect.SizeDelta = screen / _appliedScaleFactor;
    const std::optional<CameraProjection> camera = GetCameraProjection();
    // The size must be set before this point, as the camera placement divides by half of
    // SizeDelta.
    if (RenderMode == CanvasRenderMode::ScreenCamera && camera) {
        PlaceInFrontOfCamera(rect, *camera, PlaneDistance);
    } else {
        PlaceOverlay(rect, screen, _appliedScaleFactor);
    }
}

Canvas* Canvas::FindNearest(const SceneObject& object) {
    // Tested before any rect is looked up, so an object without a UI rect can still answer with
    // its own canvas.
    if (Canvas* own = CanvasOn(object)) {
        return own;
    }
    const UiRect* rect = object.GetComponent<UiRect>();
    for (rect = rect != nullptr ? rect->GetParent() : nullptr; rect != nullptr;
         rect = rect->GetParent()) {
        if (Canvas* canvas = CanvasOn(rect->GetSceneObject())) {
            return canvas;
        }
    }
    return nullptr;
}

std::vector<Canvas*> Canvas::GetRootCanvases() {
    std::vector<Canvas*> roots;
    SceneRegistry::Get().ForEachActiveComponent([&roots](Component& component) {
        auto* canvas = dynamic_cast<Canvas*>(&component);
        if (canvas != nullptr && canvas->IsActiveAndEnabled() && canvas->IsRootCanvas()
            && canvas->GetUiRect().IsActiveInHierarchy()) {
            roots.push_back(canvas);
        }
        return true;
    });
    // Pairs compare the overlay flag first, so a camera canvas with SortOrder 5, key (0, 5), still
    // comes before an overlay with SortOrder -1, key (1, -1).
    const auto key = [](const Canvas* canvas) {
        const int overlay = canvas->RenderMode == CanvasRenderMode::ScreenOverlay ? 1 : 0;
        return std::pair(overlay, canvas->SortOrder);
    };
    std::stable_sort(roots.begin(), roots.end(),
                     [&key](const Canvas* a, const Canvas* b) { return key(a) < key(b); });
    return roots;
}

} // namespace engine
