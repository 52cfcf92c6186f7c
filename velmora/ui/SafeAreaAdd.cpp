#include "velmora/ui/SafeAreaAdd.h"

#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiRect.h"
#include "velmora/core/ComponentExtension.h"
#include "velmora/core/Log.h"
#include "velmora/ui/SafeAreaInsets.h"
#include "velmora/ui/ScreenUtil.h"
#include "velmora/ui/UiRectExtension.h"

namespace velmora {

namespace {

void ApplyPosition(engine::UiRect& rect, SafeAreaAdd::Position position, float amount) {
    using P = SafeAreaAdd::Position;
    switch (position) {
        case P::X:
            UiRectExtension::AddX(rect, amount);
            break;
        case P::Y:
            UiRectExtension::AddY(rect, amount);
            break;
        case P::Width:
            UiRectExtension::AddWidth(rect, amount);
            break;
        case P::Height:
            UiRectExtension::AddHeight(rect, amount);
            break;
        case P::Left:
            UiRectExtension::AddLeft(rect, amount);
            break;
        case P::Right:
            UiRectExtension::AddRight(rect, amount);
            break;
        case P::Bottom:
            UiRectExtension::AddBottom(rect, amount);
            break;
        case P::Top:
            UiRectExtension::AddTop(rect, amount);
            break;
    }
}

} // namespace

engine::UiRect* SafeAreaAdd::UiRect() {
    return ComponentExtension::GetComponentInstance(*this, _UiRect).Get();
}

engine::Canvas* SafeAreaAdd::Canvas() {
    engine::UiRect* rect = UiRect();
    return rect != nullptr ? UiRectExtension::GetRootCanvas(*rect, _Canvas).Get() : nullptr;
}

engine::UiRect* SafeAreaAdd::CanvasUiRect() {
    engine::Canvas* canvas = Canvas();
    return canvas != nullptr
               ? ComponentExtension::GetComponentInstance(*canvas, _CanvasUiRect).Get()
               : nullptr;
}

void SafeAreaAdd::ApplySafeArea() {
    engine::UiRect* rect = UiRect();
    engine::UiRect* canvasRect = CanvasUiRect();
    if (rect == nullptr || canvasRect == nullptr) {
        // Scene content is wrong; say so once rather than stop the frame.
        if (!_reportedMissingCanvas) {
            VEL_LOG_WARN("SafeArea", "SafeAreaAdd on '{}' has no UI canvas above it",
                         GetSceneObject().Name);
            _reportedMissingCanvas = true;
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
    for (Element& element : Elements) {
        ApplyPosition(*rect, element.Position, -element.PrevValue);
        const float inset =
            SafeAreaInsetInCanvasUnits(static_cast<int>(element.Area), unitsPerPixel);
        const float amount = element.Operate == Operate::Add ? inset : -inset;
        ApplyPosition(*rect, element.Position, amount);
        element.PrevValue = amount;
    }
}

} // namespace velmora
