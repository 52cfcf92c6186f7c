#pragma once

#include "engine/reactive/Observable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandlers.h"

#include <glm/vec4.hpp>

namespace engine {

/// A selectable element's visual state. The numbers are those saved settings use.
enum class SelectionState {
    Normal = 0,
    Highlighted = 1,
    Pressed = 2,
    Selected = 3,
    Disabled = 4,
};

/// The colour of each state and how fast the tint moves between them.
struct ColorBlock {
    glm::vec4 NormalColor{1.0f};
    glm::vec4 HighlightedColor{0.95f, 0.95f, 0.95f, 1.0f};
    glm::vec4 PressedColor{0.75f, 0.75f, 0.75f, 1.0f};
    glm::vec4 SelectedColor{0.95f, 0.95f, 0.95f, 1.0f};
    glm::vec4 DisabledColor{0.75f, 0.75f, 0.75f, 0.5f};
    float ColorMultiplier = 1.0f; // scales the state colour for the plain colour-tint transition
    float FadeDuration = 0.1f;    // seconds
};

enum class ButtonTransition {
    None,
    ColorTint, // cross-fades the target graphic's tint to the state's colour
};

/// A pressable UI element: it shows its state (normal, pressed, disabled) and publishes a click
/// when a pointer goes down and up on it. Needs a raycast-target graphic on its object or below it
/// to receive pointer events. Main thread only.
class Button : public Component,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler {
public:
    ColorBlock Colors;
    ButtonTransition Transition = ButtonTransition::ColorTint;

    /// The graphic the colour-tint transition tints; the graphic on the button's own object unless
    /// set.
    Graphic* GetTargetGraphic() const { return _targetGraphic.Get(); }

    void SetTargetGraphic(Graphic* graphic) { _targetGraphic = graphic; }

    bool IsInteractable() const { return _interactable; }

    /// A button that is not interactable shows the disabled colour and publishes no clicks.
    void SetInteractable(bool interactable);

    /// Published once per click, on the main thread, during event processing.
    ClickStream& GetClicks() { return _clicks; }

    SelectionState GetSelectionState() const;

    void OnPointerDown(const PointerEventData& event) override;
    void OnPointerUp(const PointerEventData& event) override;
    void OnPointerClick(const PointerEventData& event) override;

protected:
    /// Shows the state: the colour-tint transition fades the target graphic (instantly when asked).
    virtual void DoStateTransition(SelectionState state, bool instant);

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void ShowState(bool instant) { DoStateTransition(GetSelectionState(), instant); }

    Ref<Graphic> _targetGraphic;
    ClickStream _clicks;
    bool _interactable = true;
    bool _pressed = false;
};

} // namespace engine
