/*
 * Moves rects and fades groups and graphics between poses picked by boolean parameters. SetBool
 * finds the transition for the new value and Start records where its targets are now; OnUpdate
 * then advances the elapsed time and Apply writes the mix of start and end values. At most one
 * blend exists at a time, so starting another replaces it. After OnEnable the first update sets
 * the pose directly, unless a blend is already running by then.
 */
#include "engine/ui/UiAnimator.h"

#include "engine/core/FrameDemand.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiGroup.h"
#include "engine/ui/UiRect.h"

#include <algorithm>

namespace engine {

namespace {

float Eased(UiEase ease, float t) {
    // Smoothstep lags early and catches up late: t = 0.25 gives 0.0625 * 2.5, about 0.156, while
    // 0.5 stays 0.5.
    return ease == UiEase::EaseInOut ? t * t * (3.0f - 2.0f * t) : t;
}

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

} // namespace

void UiAnimator::AddParameter(std::string name, bool initial) {
    if (Parameter* existing = FindParameter(name)) {
        // Declaring a name again only overwrites its value; no clip is played.
        existing->Value = initial;
        return;
    }
    _parameters.push_back({std::move(name), initial});
}

void UiAnimator::AddTransition(std::string parameter, bool value, UiClip clip) {
    _transitions.push_back({std::move(parameter), value, std::move(clip)});
}

void UiAnimator::SetBool(std::string_view name, bool value) {
    Parameter* parameter = FindParameter(name);
    if (parameter == nullptr) {
        LogWarning("UI", "animator on '{}': no parameter is named '{}'", GetSceneObject().Name,
                   name);
        return;
    }
    // Setting the value it already has does not restart the clip.
    if (parameter->Value == value) {
        return;
    }
    parameter->Value = value;
    if (!IsActiveAndEnabled()) {
        return; // the first update after OnEnable shows the pose of the values as they are then
    }
    // Only the first matching transition in the order they were added is played, since there is a
    // single blend to hold it.
    for (size_t i = 0; i < _transitions.size(); ++i) {
        if (_transitions[i].Parameter == name && _transitions[i].Value == value) {
            Start(i);
            return;
        }
    }
}

bool UiAnimator::GetBool(std::string_view name) const {
    for (const Parameter& parameter : _parameters) {
        if (parameter.Name == name) {
            return parameter.Value;
        }
    }
    return false;
}

void UiAnimator::OnEnable() {
    // Settings made right after the component was added (in a loaded scene, OnEnable runs within
    // AddComponent) still count: the pose is taken at the first update.
    _blend.reset();
    _snapPending = true;
}

void UiAnimator::OnUpdate() {
    if (_snapPending) {
        _snapPending = false;
        // A blend present here was started by SetBool after OnEnable; snapping would cut it short.
        if (!_blend) {
            SnapToParameters();
            return;
        }
    }
    if (!_blend) {
        return;
    }
    // The blend keeps an index, not a pointer, so it stays valid if AddTransition makes the vector
    // reallocate.
    const UiClip& clip = _transitions[_blend->Transition].Clip;
    _blend->Elapsed += Time::DeltaTime();
    const float t = clip.Duration > 0.0f ? std::min(_blend->Elapsed / clip.Duration, 1.0f) : 1.0f;
    Apply(*_blend, Eased(clip.Ease, t));
    if (t >= 1.0f) {
        _blend.reset();
    } else {
        FrameDemand::RequestNextFrame();
    }
}

void UiAnimator::SnapToParameters() {
    // Unlike SetBool, this visits every matching transition in order, so where two clips share a
    // target the later one decides its value.
    for (size_t i = 0; i < _transitions.size(); ++i) {
        // GetBool answers false for an undeclared name, so a transition waiting for false on such
        // a name matches as well.
        if (GetBool(_transitions[i].Parameter) == _transitions[i].Value) {
            Start(i);
            Apply(*_blend, 1.0f);
            _blend.reset();
        }
    }
}

UiAnimator::Parameter* UiAnimator::FindParameter(std::string_view name) {
    for (Parameter& parameter : _parameters) {
        if (parameter.Name == name) {
            return &parameter;
        }
    }
    return nullptr;
}

void UiAnimator::Start(size_t transition) {
    const UiClip& clip = _transitions[transition].Clip;
    Blend blend;
    blend.Transition = transition;
    // An entry is pushed even when the target is gone, because Apply pairs start values with keys
    // by index; the key's own value merely fills the slot.
    for (const UiPositionKey& key : clip.Positions) {
        blend.FromPositions.push_back(key.Target ? key.Target->AnchoredPosition
                                                 : key.AnchoredPosition);
    }
    for (const UiGroupAlphaKey& key : clip.GroupAlphas) {
        blend.FromGroupAlphas.push_back(key.Target ? key.Target->Alpha : key.Alpha);
        if (key.Target) {
            // Set now, not at the end of the fade: what is leaving must not catch presses.
            key.Target->BlocksRaycasts = key.Alpha > 0.0f;
        }
    }
    for (const UiGraphicAlphaKey& key : clip.GraphicAlphas) {
        blend.FromGraphicAlphas.push_back(key.Target ? key.Target->GetColor().a : key.Alpha);
    }
    // Targets named only by the replaced blend stay at the values they had reached.
    _blend = std::move(blend);
    _currentClip = clip.Name;
    if (clip.Duration <= 0.0f) {
        Apply(*_blend, 1.0f);
        _blend.reset();
    }
}

// Each call computes from the recorded start values, not from the last result, so errors do not
// build up over frames: from 100 to 20 at t = 0.25 gives 80.
void UiAnimator::Apply(const Blend& blend, float t) const {
    const UiClip& clip = _transitions[blend.Transition].Clip;
    for (size_t i = 0; i < clip.Positions.size(); ++i) {
        // Looked up on every call, since a target may be destroyed while the blend runs.
        if (UiRect* rect = clip.Positions[i].Target.Get()) {
            const glm::vec2 from = blend.FromPositions[i];
            rect->AnchoredPosition = from + (clip.Positions[i].AnchoredPosition - from) * t;
        }
    }
    for (size_t i = 0; i < clip.GroupAlphas.size(); ++i) {
        if (UiGroup* group = clip.GroupAlphas[i].Target.Get()) {
            group->Alpha = Lerp(blend.FromGroupAlphas[i], clip.GroupAlphas[i].Alpha, t);
        }
    }
    for (size_t i = 0; i < clip.GraphicAlphas.size(); ++i) {
        if (Graphic* graphic = clip.GraphicAlphas[i].Target.Get()) {
            // Red, green and blue are read afresh, so a colour change made during the blend
            // survives; SetColor marks the mesh for rebuilding when the alpha differs.
            glm::vec4 color = graphic->GetColor();
            color.a = Lerp(blend.FromGraphicAlphas[i], clip.GraphicAlphas[i].Alpha, t);
            graphic->SetColor(color);
        }
    }
}

} // namespace engine
