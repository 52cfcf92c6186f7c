#pragma once

#include "engine/scene/SceneObject.h"
#include "engine/ui/UiGroup.h"
#include "engine/ui/UiRect.h"

namespace engine {

/// What a branch of the UI inherits from the groups above it.
struct UiBranchState {
    float Alpha = 1.0f;
    bool Raycastable = true;
};

/// Visits the rect and every active rect below it in draw order (a parent before its children,
/// siblings in order), with the state its groups give it. Inactive branches are skipped whole.
template <class Visit>
void VisitInDrawOrder(UiRect& rect, Visit&& visit, UiBranchState state = {}) {
    const SceneObject& object = rect.GetSceneObject();
    if (!object.IsActive() || object.IsBeingDestroyed() || rect.IsBeingDestroyed()) {
        return;
    }
    for (const auto& component : object.GetComponents()) {
        const auto* group = dynamic_cast<const UiGroup*>(component.get());
        if (group != nullptr && group->IsActiveAndEnabled()) {
            state.Alpha *= group->Alpha;
            state.Raycastable = state.Raycastable && group->BlocksRaycasts && group->Alpha > 0.0f;
        }
    }
    visit(rect, state);
    // By index: a visit may not reparent, but a handler run later may; the span is read afresh.
    for (size_t i = 0; i < rect.GetChildren().size(); ++i) {
        VisitInDrawOrder(*rect.GetChildren()[i], visit, state);
    }
}

} // namespace engine
