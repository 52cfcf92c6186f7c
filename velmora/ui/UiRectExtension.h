#pragma once

#include "engine/scene/Object.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace engine {
class Canvas;
class UiRect;
} // namespace engine

namespace velmora {

/// Reading, setting and moving a UI rect's position, size and edges; converting between screen
/// pixels and a rect's space on each kind of canvas; finding a rect's root canvas. Left, Right,
/// Bottom and Top are insets: a positive value puts the edge inside its anchor by that much, so
/// adding a positive amount moves the edge towards the rect's centre. Lengths are canvas units.
/// Main thread only.
class UiRectExtension {
public:
    /// Anchored position x.
    static float X(const engine::UiRect& rect);
    static void SetX(engine::UiRect& rect, float value);
    static void AddX(engine::UiRect& rect, float value);

    /// Anchored position y.
    static float Y(const engine::UiRect& rect);
    static void SetY(engine::UiRect& rect, float value);
    static void AddY(engine::UiRect& rect, float value);

    /// Size delta x.
    static float Width(const engine::UiRect& rect);
    static void SetWidth(engine::UiRect& rect, float value);
    static void AddWidth(engine::UiRect& rect, float value);

    /// Size delta y.
    static float Height(const engine::UiRect& rect);
    static void SetHeight(engine::UiRect& rect, float value);
    static void AddHeight(engine::UiRect& rect, float value);

    /// Lower-left offset x.
    static float Left(const engine::UiRect& rect);
    static void SetLeft(engine::UiRect& rect, float value);
    static void AddLeft(engine::UiRect& rect, float value);

    /// Minus the upper-right offset x.
    static float Right(const engine::UiRect& rect);
    static void SetRight(engine::UiRect& rect, float value);
    static void AddRight(engine::UiRect& rect, float value);

    /// Lower-left offset y.
    static float Bottom(const engine::UiRect& rect);
    static void SetBottom(engine::UiRect& rect, float value);
    static void AddBottom(engine::UiRect& rect, float value);

    /// Minus the upper-right offset y.
    static float Top(const engine::UiRect& rect);
    static void SetTop(engine::UiRect& rect, float value);
    static void AddTop(engine::UiRect& rect, float value);

    /// A screen point (pixels) on the rect, by the canvas's render mode: an overlay gives the
    /// rect-local point (origin at the pivot), a camera canvas the point on the rect's plane
    /// measured from its lower-left corner (z 0), a world canvas the world point on the rect's
    /// plane. A point the projection misses counts as the pivot; other modes give zero.
    static glm::vec3 ScreenPositionToPosition(const engine::UiRect& rect,
                                              const engine::Canvas& canvas,
                                              glm::vec2 screenPosition);

    /// The screen pixel of a rect-local point: world space as it is on an overlay, through the
    /// canvas's camera otherwise; (0, 0) for other modes.
    static glm::vec2 GetScreenPosition(const engine::UiRect& rect, const engine::Canvas& canvas,
                                       glm::vec2 position);

    /// GetScreenPosition divided by ScreenUtil::Size(): the screen as 0..1 on both axes.
    static glm::vec2 GetViewPortPosition(const engine::UiRect& rect, const engine::Canvas& canvas,
                                         glm::vec2 position);

    /// The root canvas above the rect, kept in the caller's field: searched for only when the
    /// field is empty, destroyed or holds a nested canvas. Empty when no canvas lies above.
    static engine::Ref<engine::Canvas>& GetRootCanvas(const engine::UiRect& rect,
                                                      engine::Ref<engine::Canvas>& instance);
};

} // namespace velmora
