#include "game/interaction/ColorButton.h"

engine::Button* ColorButton::Button() {
    if (!_button) {
        _button = GetSceneObject().GetComponent<engine::Button>();
    }
    return _button.Get();
}

void ColorButton::SetColor(glm::vec4 color) {
    if (Image) {
        Image->SetColor(color);
    }
}
