/*
 * Measures the screen in two ways: the size functions work from one kept reading, while the
 * safe-area ones query the engine on every call. SafeArea() turns the insets into a rectangle, and
 * the four side functions recover single insets from it.
 */
#include "velmora/ui/ScreenUtil.h"

#include "engine/core/Screen.h"

namespace velmora {

glm::ivec2 ScreenUtil::Size() {
    // The flag alone marks the size as read, so a first reading of zero is kept too.
    if (!InitSize) {
        _Size = engine::Screen::GetSize();
        InitSize = true;
    }
    return _Size;
}

float ScreenUtil::AspectRatio() {
    const glm::ivec2 size = Size();
    return static_cast<float>(size.x) / static_cast<float>(size.y);
}

glm::vec2 ScreenUtil::Center() {
    const glm::ivec2 size = Size();
    return {static_cast<float>(size.x) * 0.5f, static_cast<float>(size.y) * 0.5f};
}

engine::FloatRect ScreenUtil::SafeArea() {
    // The platform reports insets; the library works with the rectangle they leave.
    const glm::vec2 screen(engine::Screen::GetSize());
    const engine::SafeAreaInsets insets = engine::Screen::GetSafeAreaInsets();
    return {insets.Left, insets.Bottom, screen.x - insets.Left - insets.Right,
            screen.y - insets.Bottom - insets.Top};
}

float ScreenUtil::SafeAreaLeft() {
    return SafeArea().X;
}

float ScreenUtil::SafeAreaRight() {
    return static_cast<float>(engine::Screen::GetSize().x) - SafeArea().GetXMax();
}

float ScreenUtil::SafeAreaBottom() {
    return SafeArea().Y;
}

// With height 2400, bottom inset 60 and top inset 90, the rectangle runs from 60 to 2310, so this
// gives 90.
float ScreenUtil::SafeAreaTop() {
    return static_cast<float>(engine::Screen::GetSize().y) - SafeArea().GetYMax();
}

} // namespace velmora
