/*
 * Builds round buttons and their labels from UI objects. MakeRoundButton puts the shape and the
 * button on one object, AddLabel adds a text over that shape, and MakeLabelledButton chains the
 * two.
 */
#include "game/scenes/UiParts.h"

#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiText.h"
#include "velmora/ui/RoundRect.h"

namespace game {

engine::Button& MakeRoundButton(engine::Scene& scene, const std::string& name,
                                engine::UiRect& parent, const engine::RectPlacement& placement,
                                glm::vec4 face) {
    engine::UiRect& rect = engine::CreateUiObject(scene, name, parent, placement);
    velmora::RoundRect& shape = rect.GetSceneObject().AddComponent<velmora::RoundRect>();
    // Half of SizeDelta.y rounds the ends fully: 80 gives 40.
    shape.Round = placement.SizeDelta.y * 0.5f;
    shape.SetColor(face);
    engine::Button& button = rect.GetSceneObject().AddComponent<engine::Button>();
    // AddLabel finds the button's rectangle through this graphic, so it must be set before a label
    // is added.
    button.SetTargetGraphic(&shape);
    return button;
}

void AddLabel(engine::Scene& scene, engine::Button& button, const std::string& text, float size) {
    // The label's name derives from the button's: "Next" gives "NextLabel".
    engine::UiText& label = engine::CreateText(
        scene, button.GetSceneObject().Name + "Label", button.GetTargetGraphic()->GetUiRect(),
        engine::RectPlacement::Fill(), text, size, engine::TextAlignment::MiddleCenter);
    label.SetColor(INK);
}

engine::Button& MakeLabelledButton(engine::Scene& scene, const std::string& name,
                                   const std::string& label, engine::UiRect& parent,
                                   const engine::RectPlacement& placement) {
    engine::Button& button = MakeRoundButton(scene, name, parent, placement, BUTTON_FACE);
    AddLabel(scene, button, label, 24.0f);
    return button;
}

} // namespace game
