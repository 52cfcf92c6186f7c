/*
 * Maps the button's selection state to one colour of its colour block and cross-fades a list of
 * graphics to it. The list belongs to a separate component on the same object, fetched through a
 * cached reference at each transition. Without that component the list is empty and a transition
 * changes nothing.
 */
#include "velmora/ui/ButtonMultiGraphic.h"

#include "velmora/core/ComponentExtension.h"
#include "velmora/ui/MultiTargetGraphics.h"

namespace velmora {

namespace {

glm::vec4 StateColor(const engine::ColorBlock& colors, engine::SelectionState state) {
    switch (state) {
        case engine::SelectionState::Normal:
            return colors.NormalColor;
        case engine::SelectionState::Highlighted:
            return colors.HighlightedColor;
        case engine::SelectionState::Pressed:
            return colors.PressedColor;
        case engine::SelectionState::Selected:
            return colors.SelectedColor;
        case engine::SelectionState::Disabled:
            return colors.DisabledColor;
    }
    // A state with no case above gives opaque white.
    return glm::vec4(1.0f);
}

} // namespace

velmora::MultiTargetGraphics* ButtonMultiGraphic::MultiTargetGraphics() {
    return ComponentExtension::GetComponentInstance(*this, _MultiTargetGraphics).Get();
}

std::span<const engine::Ref<engine::Graphic>> ButtonMultiGraphic::TargetGraphics() {
    velmora::MultiTargetGraphics* targets = MultiTargetGraphics();
    if (targets == nullptr) {
        return {};
    }
    return targets->TargetGraphics();
}

void ButtonMultiGraphic::DoStateTransition(engine::SelectionState state, bool instant) {
    const glm::vec4 color = StateColor(Colors, state);
    // A zero duration lets an instant change take the same path as a fade.
    const float duration = instant ? 0.0f : Colors.FadeDuration;
    for (const engine::Ref<engine::Graphic>& target : TargetGraphics()) {
        // An empty slot is a scene mistake; skipping it keeps the other graphics tinted.
        if (engine::Graphic* graphic = target.Get()) {
            graphic->CrossFadeColor(color, duration, true);
        }
    }
}

} // namespace velmora
