/*
 * Colours a swatch and picks a dark or light mark for it by contrast ratio, with the lookup of the
 * clickable button cached. SetColor drives the chain from InkFor through Contrast to Luminance.
 */
#include "game/interaction/ColorButton.h"

#include <algorithm>
#include <cmath>

namespace game {

engine::Button* ColorButton::Button() {
    if (!_button) {
        _button = GetSceneObject().GetComponent<engine::Button>();
    }
    return _button.Get();
}

namespace {

constexpr glm::vec4 DARK_INK{0.16f, 0.17f, 0.20f, 1.0f};
constexpr glm::vec4 LIGHT_INK{1.0f, 1.0f, 1.0f, 1.0f};

// Relative luminance of an sRGB colour, as contrast ratios are reckoned.
float Luminance(glm::vec4 color) {
    const auto linear = [](float c) {
        return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * linear(color.r) + 0.7152f * linear(color.g) + 0.0722f * linear(color.b);
}

float Contrast(glm::vec4 a, glm::vec4 b) {
    const float la = Luminance(a);
    const float lb = Luminance(b);
    // Lighter over darker keeps the ratio at 1 or more whatever the argument order: white against
    // black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

} // namespace

glm::vec4 ColorButton::InkFor(glm::vec4 color) {
    // A tie goes to the dark ink.
    return Contrast(color, DARK_INK) >= Contrast(color, LIGHT_INK) ? DARK_INK : LIGHT_INK;
}

void ColorButton::SetColor(glm::vec4 color) {
    if (Image) {
        Image->SetColor(color);
    }
    if (Mark) {
        Mark->SetColor(InkFor(color));
    }
}

} // namespace game
