/*
 * Turns pointer events into a pressed state, a tint and a published click. Two flags, interactable
 * and pressed, decide the state: each handler that changes one calls ShowState, which derives the
 * state afresh and hands it to DoStateTransition. Enabling and disabling jump straight to the
 * tint, while presses fade to it.
 */
#include "engine/ui/Button.h"

#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"

namespace engine {

void Button::SetInteractable(bool interactable) {
    if (interactable == _interactable) {
        return;
    }
    _interactable = interactable;
    // Dropping the press here makes the later pointer-up return early, so it starts no second
    // fade.
    if (!interactable) {
        _pressed = false;
    }
    // An inactive button is left as it is, since OnEnable shows the current state.
    if (IsActiveAndEnabled()) {
        ShowState(false);
    }
}

SelectionState Button::GetSelectionState() const {
    if (!_interactable) {
        return SelectionState::Disabled;
    }
    return _pressed ? SelectionState::Pressed : SelectionState::Normal;
}

void Button::OnPointerDown(const PointerEventData& event) {
    (void)event;
    if (!_interactable) {
        return;
    }
    _pressed = true;
    ShowState(false);
}

void Button::OnPointerUp(const PointerEventData& event) {
    (void)event;
    if (!_pressed) {
        return;
    }
    _pressed = false;
    ShowState(false);
}

void Button::OnPointerClick(const PointerEventData& event) {
    (void)event;
    // The pressed flag can't be tested here: the event system delivers the release first, and that
    // clears it.
    if (_interactable && IsActiveAndEnabled()) {
        _clicks.Publish();
    }
}

void Button::DoStateTransition(SelectionState state, bool instant) {
    Graphic* target = GetTargetGraphic();
    if (Transition != ButtonTransition::ColorTint || target == nullptr) {
        return;
    }
    glm::vec4 color = Colors.NormalColor;
    switch (state) {
        case SelectionState::Normal:
            break;
        case SelectionState::Highlighted:
            color = Colors.HighlightedColor;
            break;
        case SelectionState::Pressed:
            color = Colors.PressedColor;
            break;
        case SelectionState::Selected:
            color = Colors.SelectedColor;
            break;
        case SelectionState::Disabled:
            color = Colors.DisabledColor;
            break;
    }
    // The multiplier scales alpha too: a disabled alpha of 0.5 with a multiplier of 2 gives 1.0.
    target->CrossFadeColor(color * Colors.ColorMultiplier, instant ? 0.0f : Colors.FadeDuration,
                           true);
}

void Button::OnCreate() {
    if (_targetGraphic.IsUnset()) {
        _targetGraphic = GetSceneObject().GetComponent<Graphic>();
    }
}

void Button::OnEnable() {
    ShowState(true);
}

void Button::OnDisable() {
    _pressed = false;
    ShowState(true);
}

} // namespace engine
