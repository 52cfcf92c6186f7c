/*
 * Holds the shared steps of the safe-area components: finding the rect and its root canvas,
 * noticing a change and converting an inset to canvas units. The objects found are cached in the
 * watch, beside the screen size, safe area and canvas size last reported. FindCanvasRect supplies
 * the rect that TakeChange measures, and TakeChange returns the scale that
 * SafeAreaInsetInCanvasUnits expects.
 */
#include "velmora/ui/SafeAreaRules.h"

#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiRect.h"
#include "velmora/core/ComponentExtension.h"
#include "velmora/core/VectorExtensions.h"
#include "velmora/ui/ScreenUtil.h"
#include "velmora/ui/UiRectExtension.h"

namespace velmora {

float SafeAreaInsetInCanvasUnits(SafeAreaSide side, glm::vec2 unitsPerPixel) {
    switch (side) {
        case SafeAreaSide::Left:
            return ScreenUtil::SafeAreaLeft() * unitsPerPixel.x;
        case SafeAreaSide::Right:
            return ScreenUtil::SafeAreaRight() * unitsPerPixel.x;
        case SafeAreaSide::Bottom:
            return ScreenUtil::SafeAreaBottom() * unitsPerPixel.y;
        case SafeAreaSide::Top:
            return ScreenUtil::SafeAreaTop() * unitsPerPixel.y;
    }
    return 0.0f; // a side read from bad data has no inset
}

engine::UiRect* SafeAreaWatch::FindRect(const engine::Component& owner) {
    return ComponentExtension::GetComponentInstance(owner, _rect).Get();
}

engine::UiRect* SafeAreaWatch::FindCanvasRect(const engine::Component& owner) {
    engine::UiRect* rect = FindRect(owner);
    // A missing rect or canvas carries through as null, so callers need to test only the final
    // result.
    engine::Canvas* canvas =
        rect != nullptr ? UiRectExtension::GetRootCanvas(*rect, _canvas).Get() : nullptr;
    return canvas != nullptr ? ComponentExtension::GetComponentInstance(*canvas, _canvasRect).Get()
                             : nullptr;
}

std::optional<glm::vec2> SafeAreaWatch::TakeChange(const engine::UiRect& canvasRect) {
    const glm::vec2 canvasSize = canvasRect.SizeDelta;
    const engine::FloatRect safeArea = ScreenUtil::SafeArea();
    const glm::ivec2 screen = engine::Screen::GetSize();
    if (_screen == screen && _safeArea == safeArea && _canvasSize == canvasSize) {
        return std::nullopt;
    }
    // Returning before the values are stored leaves the change pending until the screen has a
    // size.
    if (screen.x <= 0 || screen.y <= 0) {
        return std::nullopt; // no screen to measure against (the scale would be infinite)
    }
    _screen = screen;
    _safeArea = safeArea;
    _canvasSize = canvasSize;
    // A 1920 by 1080 canvas on a 3840 by 2160 screen gives (0.5, 0.5).
    return canvasSize / glm::vec2(screen);
}

int32_t SafeAreaWatch::RoundHalfToEven(float value) {
    // The vector conversion does the rounding; y is a filler and only x is kept.
    return Vector2Extension::ToIntVector2({value, 0.0f}).x;
}

} // namespace velmora
