/*
 * Wraps a rect's anchored position, size delta and corner offsets as single-axis reads and writes,
 * and converts points between screen pixels and the rect. Each setter writes a whole two-component
 * value, passing back the current value of the axis it does not change. The conversions branch on
 * the canvas's render mode. Both directions find a camera through the same lookup, the canvas's
 * own before its root's, and treat world space as the screen when there is none.
 */
#include "velmora/ui/UiRectExtension.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasCamera.h"
#include "engine/ui/UiRaycaster.h"
#include "engine/ui/UiRect.h"
#include "velmora/ui/CanvasExtension.h"
#include "velmora/ui/ScreenUtil.h"

#include <optional>

namespace velmora {

namespace {

// Far enough behind every screen-space element that a ray straight into the screen starts in
// front of it.
constexpr float SCREEN_RAY_START_Z = -100000.0f;

// A nested canvas sees through its root's camera unless it has its own.
std::optional<engine::CameraProjection> CameraOf(const engine::Canvas& canvas) {
    if (auto own = canvas.GetCameraProjection()) {
        return own;
    }
    return canvas.GetRootCanvas().GetCameraProjection();
}

// Without a camera the projection looks straight into the screen, as for an overlay.
engine::UiRay ScreenRay(const engine::Canvas& canvas, glm::vec2 screenPosition) {
    if (const auto camera = CameraOf(canvas)) {
        return camera->ScreenPointToRay(screenPosition);
    }
    // Screen pixels serve as world x and y here: pixel (300, 200) starts a ray at (300, 200,
    // -100000) that runs along +z and so keeps its x and y.
    return {{screenPosition, SCREEN_RAY_START_Z}, {0.0f, 0.0f, 1.0f}};
}

} // namespace

float UiRectExtension::X(const engine::UiRect& rect) {
    return rect.AnchoredPosition.x;
}

void UiRectExtension::SetX(engine::UiRect& rect, float value) {
    rect.AnchoredPosition = {value, rect.AnchoredPosition.y};
}

void UiRectExtension::AddX(engine::UiRect& rect, float value) {
    rect.AnchoredPosition = {rect.AnchoredPosition.x + value, rect.AnchoredPosition.y};
}

float UiRectExtension::Y(const engine::UiRect& rect) {
    return rect.AnchoredPosition.y;
}

void UiRectExtension::SetY(engine::UiRect& rect, float value) {
    rect.AnchoredPosition = {rect.AnchoredPosition.x, value};
}

void UiRectExtension::AddY(engine::UiRect& rect, float value) {
    rect.AnchoredPosition = {rect.AnchoredPosition.x, rect.AnchoredPosition.y + value};
}

float UiRectExtension::Width(const engine::UiRect& rect) {
    return rect.SizeDelta.x;
}

void UiRectExtension::SetWidth(engine::UiRect& rect, float value) {
    rect.SizeDelta = {value, rect.SizeDelta.y};
}

void UiRectExtension::AddWidth(engine::UiRect& rect, float value) {
    rect.SizeDelta = {rect.SizeDelta.x + value, rect.SizeDelta.y};
}

float UiRectExtension::Height(const engine::UiRect& rect) {
    return rect.SizeDelta.y;
}

void UiRectExtension::SetHeight(engine::UiRect& rect, float value) {
    rect.SizeDelta = {rect.SizeDelta.x, value};
}

void UiRectExtension::AddHeight(engine::UiRect& rect, float value) {
    rect.SizeDelta = {rect.SizeDelta.x, rect.SizeDelta.y + value};
}

float UiRectExtension::Left(const engine::UiRect& rect) {
    return rect.GetOffsetMin().x;
}

void UiRectExtension::SetLeft(engine::UiRect& rect, float value) {
    rect.SetOffsetMin({value, rect.GetOffsetMin().y});
}

void UiRectExtension::AddLeft(engine::UiRect& rect, float value) {
    const glm::vec2 offset = rect.GetOffsetMin();
    rect.SetOffsetMin({offset.x + value, offset.y});
}

// The sign is flipped because the upper-right offset grows outwards: an offset x of -20 reads as
// an inset of 20.
float UiRectExtension::Right(const engine::UiRect& rect) {
    return -rect.GetOffsetMax().x;
}

void UiRectExtension::SetRight(engine::UiRect& rect, float value) {
    rect.SetOffsetMax({-value, rect.GetOffsetMax().y});
}

// Subtracts because the stored offset is the negated inset: from -20, adding 5 stores -25, and
// Right() then reads 25.
void UiRectExtension::AddRight(engine::UiRect& rect, float value) {
    const glm::vec2 offset = rect.GetOffsetMax();
    rect.SetOffsetMax({offset.x - value, offset.y});
}

float UiRectExtension::Bottom(const engine::UiRect& rect) {
    return rect.GetOffsetMin().y;
}

void UiRectExtension::SetBottom(engine::UiRect& rect, float value) {
    rect.SetOffsetMin({rect.GetOffsetMin().x, value});
}

void UiRectExtension::AddBottom(engine::UiRect& rect, float value) {
    const glm::vec2 offset = rect.GetOffsetMin();
    rect.SetOffsetMin({offset.x, offset.y + value});
}

float UiRectExtension::Top(const engine::UiRect& rect) {
    return -rect.GetOffsetMax().y;
}

void UiRectExtension::SetTop(engine::UiRect& rect, float value) {
    rect.SetOffsetMax({rect.GetOffsetMax().x, -value});
}

// Follows the sign rule of AddRight(): a stored y of 10 puts the edge 10 outside its anchor and
// reads as Top() -10, and adding 10 brings both to 0.
void UiRectExtension::AddTop(engine::UiRect& rect, float value) {
    const glm::vec2 offset = rect.GetOffsetMax();
    rect.SetOffsetMax({offset.x, offset.y - value});
}

// The space of the result depends on the render mode, and only the overlay result is in the
// pivot-based local space that GetScreenPosition() takes. To feed the others back, subtract size
// times pivot from a camera canvas result, and put a world canvas result through the rect's
// InverseTransformPoint().
glm::vec3 UiRectExtension::ScreenPositionToPosition(const engine::UiRect& rect,
                                                    const engine::Canvas& canvas,
                                                    glm::vec2 screenPosition) {
    switch (canvas.RenderMode) {
        case engine::CanvasRenderMode::ScreenOverlay:
            return rect.InverseTransformPoint({screenPosition, 0.0f});
        case engine::CanvasRenderMode::ScreenCamera: {
            const auto local = engine::IntersectRectPlane(rect, ScreenRay(canvas, screenPosition));
            // A miss becomes (0, 0), the pivot, before the shift below. For a 200 by 100 rect with
            // a centred pivot it ends as (100, 50), while a hit at (-100, -50) ends as (0, 0).
            glm::vec2 point = local ? glm::vec2(*local) : glm::vec2(0.0f);
            const engine::FloatRect area = rect.GetRect();
            point += area.GetSize() * rect.Pivot; // from the lower-left corner, not the pivot
            return {point, 0.0f};
        }
        case engine::CanvasRenderMode::World: {
            const auto local = engine::IntersectRectPlane(rect, ScreenRay(canvas, screenPosition));
            // The hit is rect-local, so it is carried back to world space. A miss yields the world
            // origin itself, without passing through the rect's transform.
            return local ? rect.TransformPoint(*local) : glm::vec3(0.0f);
        }
    }
    // Reached only by a mode that has no case above, since each case returns.
    return glm::vec3(0.0f);
}

glm::vec2 UiRectExtension::GetScreenPosition(const engine::UiRect& rect,
                                             const engine::Canvas& canvas, glm::vec2 position) {
    const glm::vec3 world = rect.TransformPoint({position, 0.0f});
    switch (canvas.RenderMode) {
        case engine::CanvasRenderMode::ScreenOverlay:
            return glm::vec2(world);
        case engine::CanvasRenderMode::ScreenCamera:
        case engine::CanvasRenderMode::World:
            // Uses the same camera lookup as ScreenRay(), so both directions of the conversion
            // agree on the camera for a nested canvas.
            if (const auto camera = CameraOf(canvas)) {
                return glm::vec2(camera->WorldToScreenPoint(world));
            }
            // No camera: the canvas is laid out as an overlay, whose world space is the screen.
            return glm::vec2(world);
    }
    return glm::vec2(0.0f);
}

glm::vec2 UiRectExtension::GetViewPortPosition(const engine::UiRect& rect,
                                               const engine::Canvas& canvas, glm::vec2 position) {
    // The size is converted to floats first, so pixel 540 of 1080 gives 0.5 rather than an integer
    // 0. Nothing clamps the result: a point off the screen falls outside 0..1.
    return GetScreenPosition(rect, canvas, position) / glm::vec2(ScreenUtil::Size());
}

// Give each rect its own field: one shared by rects under different root canvases would keep
// answering with the root found first.
engine::Ref<engine::Canvas>& UiRectExtension::GetRootCanvas(const engine::UiRect& rect,
                                                            engine::Ref<engine::Canvas>& instance) {
    return CanvasExtension::GetRootCanvas(rect, instance);
}

} // namespace velmora
