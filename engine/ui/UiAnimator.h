#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

#include <glm/vec2.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Graphic;
class UiGroup;
class UiRect;

enum class UiEase {
    Linear,
    EaseInOut, // starts and ends gently (smoothstep)
};

/// Where a rect's anchored position goes in a clip.
struct UiPositionKey {
    Ref<UiRect> Target;
    glm::vec2 AnchoredPosition{0.0f};
};

/// What a group's alpha becomes in a clip.
struct UiGroupAlphaKey {
    Ref<UiGroup> Target;
    float Alpha = 1.0f;
};

/// What a graphic's colour alpha becomes in a clip.
struct UiGraphicAlphaKey {
    Ref<Graphic> Target;
    float Alpha = 1.0f;
};

/// A pose of part of the UI: target values that a transition blends to over the duration.
struct UiClip {
    std::string Name;
    std::vector<UiPositionKey> Positions;
    std::vector<UiGroupAlphaKey> GroupAlphas;
    std::vector<UiGraphicAlphaKey> GraphicAlphas;
    float Duration = 0.3f; // seconds; 0 or less: at once
    UiEase Ease = UiEase::EaseInOut;
};

/// Drives UI poses from named boolean parameters: when a parameter changes to a value that a
/// transition waits for, that transition's clip blends from wherever the targets are now to its
/// values, over its duration in frame time (a later change takes over from mid-blend). At its first
/// update after it starts running, unless a change came first, the animator puts the targets at
/// once into the clips that match the parameters' values, so the first frame drawn shows the right
/// pose. A clip that fades a group to alpha 0 stops the group taking pointer events from the moment
/// it starts, and one that fades it in lets it take them from then on: a control on its way out is
/// never pressed by a tap meant for what replaces it. Targets that are gone are skipped. Main
/// thread only.
class UiAnimator final : public Component {
public:
    /// Declares a parameter with its value before any change.
    void AddParameter(std::string name, bool initial);

    /// Plays the clip whenever the parameter becomes the value.
    void AddTransition(std::string parameter, bool value, UiClip clip);

    /// Changes a parameter; a name never declared is reported in the log and ignored.
    void SetBool(std::string_view name, bool value);

    /// The parameter's value; false for a name never declared.
    bool GetBool(std::string_view name) const;

    bool IsBlending() const { return _blend.has_value(); }

    /// The name of the clip that was started last, empty before any.
    const std::string& GetCurrentClipName() const { return _currentClip; }

protected:
    void OnEnable() override;
    void OnUpdate() override;

private:
    struct Parameter {
        std::string Name;
        bool Value = false;
    };

    struct Transition {
        std::string Parameter;
        bool Value = false;
        UiClip Clip;
    };

    struct Blend {
        size_t Transition = 0;
        float Elapsed = 0.0f;
        std::vector<glm::vec2> FromPositions;
        std::vector<float> FromGroupAlphas;
        std::vector<float> FromGraphicAlphas;
    };

    Parameter* FindParameter(std::string_view name);
    void Start(size_t transition);
    void Apply(const Blend& blend, float t) const;
    void SnapToParameters();

    std::vector<Parameter> _parameters;
    std::vector<Transition> _transitions;
    std::optional<Blend> _blend;
    std::string _currentClip;
    bool _snapPending = false;
};

} // namespace engine
