/*
 * Applies safe-area insets to the padding of a layout group. ApplySafeArea finds the root canvas's
 * rect and the group, asks the watch for a change, and has Reapply pass each amount to the side
 * that PaddingSide picks. The amounts are signed whole numbers, so one addition serves both
 * applying and taking back.
 */
#include "velmora/ui/SafeAreaAddPadding.h"

#include "engine/scene/SceneObject.h"
#include "engine/ui/LayoutGroup.h"
#include "velmora/core/ComponentExtension.h"
#include "velmora/core/Log.h"

namespace velmora {

namespace {

int* PaddingSide(engine::UiPadding& padding, SafeAreaAddPadding::Position position) {
    using P = SafeAreaAddPadding::Position;
    switch (position) {
        case P::Left:
            return &padding.Left;
        case P::Right:
            return &padding.Right;
        case P::Bottom:
            return &padding.Bottom;
        case P::Top:
            return &padding.Top;
    }
    // A value outside the enumeration has no side, and the caller then leaves the padding alone.
    return nullptr;
}

} // namespace

void SafeAreaAddPadding::ApplySafeArea() {
    engine::UiRect* canvasRect = _watch.FindCanvasRect(*this);
    engine::LayoutGroup* group =
        ComponentExtension::GetComponentInstance(*this, _layoutGroup).Get();
    if (canvasRect == nullptr || group == nullptr) {
        // Scene content is wrong; say so once rather than stop the frame.
        if (!_reportedMissingParts) {
            VEL_LOG_WARN("SafeArea",
                         "SafeAreaAddPadding on '{}' needs a UI canvas above it and a "
                         "layout group beside it",
                         GetSceneObject().Name);
            _reportedMissingParts = true;
        }
        return;
    }
    // Asked only once both parts exist: TakeChange remembers what it reports, so an earlier call
    // would use up a change that could not be applied.
    if (const auto unitsPerPixel = _watch.TakeChange(*canvasRect)) {
        SafeAreaWatch::Reapply(Elements, *unitsPerPixel,
                               [&padding = group->Padding](const Element& rule, int32_t amount) {
                                   if (int* side = PaddingSide(padding, rule.Position)) {
                                       *side += amount;
                                   }
                               });
    }
}

} // namespace velmora
