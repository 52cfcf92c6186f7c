#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"

#include <glm/vec4.hpp>

#include <cstdint>

namespace game {

/// One colour button: a swatch showing its sand colour and a selection marker shown only while
/// it is the selected button. Its group (ColorButtons) assigns Index and handles its clicks.
class ColorButton final : public engine::Component {
public:
    engine::Ref<engine::SceneObject> Select; // the selection marker
    engine::Ref<engine::Graphic> Image;      // the swatch
    engine::Ref<engine::Graphic> Mark;       // a shape on the swatch, in an ink that stands out
    int32_t Index = 0;                       // place in the group, set by the group

    /// The clickable button on the same scene object, looked up again when the cache is empty or
    /// its button has been destroyed.
    engine::Button* Button();

    /// Shows this colour on the swatch, and its mark in whichever of white and dark ink stands out
    /// from it more.
    void SetColor(glm::vec4 color);

    /// Whichever of white and dark ink has the higher contrast ratio with the colour (sRGB).
    static glm::vec4 InkFor(glm::vec4 color);

private:
    engine::Ref<engine::Button> _button;
};

} // namespace game
