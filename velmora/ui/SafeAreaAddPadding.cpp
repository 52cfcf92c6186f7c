#include "velmora/ui/SafeAreaAddPadding.h"

#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/UiRect.h"
#include "velmora/core/ComponentExtension.h"
#include "velmora/core/Log.h"
#include "velmora/core/VectorExtensions.h"
#include "velmora/ui/SafeAreaInsets.h"
#include "velmora/ui/ScreenUtil.h"
#include "velmora/ui/UiRectExtension.h"

namespace velmora {

namespace {

int* PaddingSide(engine::UiPadding& padding, SafeAreaAddPadding::Position position) {
    using P = SafeAreaAddPadding::Position;
    switch (position) {
        case P::Left:
            return &padding.Left;
        case P::Right:
            return &padding.Right;
        case P::Bottom:
            return &padding.Bottom;
        case P::Top:
            return &padding.Top;
    }
    return nullptr;
}

// Halves go to the even neighbour (20.5 to 20, 21.5 to 22); out-of-range values saturate.
int32_t RoundHalfToEven(float value) {
    return Vector2Extension::ToIntVector2({value, 0.0f}).x;
}

} // namespace

engine::LayoutGroup* SafeAreaAddPadding::LayoutGroup() {
    return ComponentExtension::GetComponentInstance(*this, _LayoutGroup).Get();
}

engine::UiRect* SafeAreaAddPadding::UiRect() {
    return ComponentExtension::GetComponentInstance(*this, _UiRect).Get();
}

engine::Canvas* SafeAreaAddPadding::Canvas() {
    engine::UiRect* rect = UiRect();
    return rect != nullptr ? UiRectExtension::GetRootCanvas(*rect, _Canvas).Get() : nullptr;
}

engine::UiRect* SafeAreaAddPadding::CanvasUiRect() {
    engine::Canvas* canvas = Canvas();
    return canvas != nullptr
               ? ComponentExtension::GetComponentInstance(*canvas, _CanvasUiRect).Get()
               : nullptr;
}

void SafeAreaAddPadding::ApplySafeArea() {
    engine::UiRect* canvasRect = CanvasUiRect();
    engine::LayoutGroup* group = LayoutGroup();
    if (canvasRect == nullptr || group == nullptr) {
        // Scene content is wrong; say so once rather than stop the frame.
        if (!_reportedMissingParts) {
            VEL_LOG_WARN("SafeArea",
                         "SafeAreaAddPadding on '{}' needs a UI canvas above it and a "
                         "layout group beside it",
                         GetSceneObject().Name);
            _reportedMissingParts = true;
        }
        return;
    }
    const glm::vec2 canvasSize = canvasRect->SizeDelta;
    const engine::FloatRect safeArea = ScreenUtil::SafeArea();
    const glm::ivec2 screen = engine::Screen::GetSize();
    if (PrevScreenSize == screen && PrevSafeArea == safeArea && PrevCanvasSize == canvasSize) {
        return;
    }
    if (screen.x <= 0 || screen.y <= 0) {
        return; // no screen to measure against (the scale would be infinite)
    }
    PrevScreenSize = screen;
    PrevSafeArea = safeArea;
    PrevCanvasSize = canvasSize;
    const glm::vec2 unitsPerPixel = canvasSize / glm::vec2(screen);
    engine::UiPadding& padding = group->Padding;
    for (Element& element : Elements) {
        int* side = PaddingSide(padding, element.Position);
        if (side == nullptr) {
            continue;
        }
        *side -= element.PrevValue;
        const float inset =
            SafeAreaInsetInCanvasUnits(static_cast<int>(element.Area), unitsPerPixel);
        const int32_t amount = RoundHalfToEven(element.Operate == Operate::Add ? inset : -inset);
        *side += amount;
        element.PrevValue = amount;
    }
}

} // namespace velmora
