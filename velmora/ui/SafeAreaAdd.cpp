/*
 * Applies safe-area insets to a rect through a table of adder functions indexed by each rule's
 * Position. ApplySafeArea looks up the rect and the root canvas's rect, asks the watch whether
 * anything changed, and only then has Reapply run the rules through the callback.
 */
#include "velmora/ui/SafeAreaAdd.h"

#include "engine/scene/SceneObject.h"
#include "engine/ui/UiRect.h"
#include "velmora/core/Log.h"
#include "velmora/ui/UiRectExtension.h"

#include <array>

namespace velmora {

namespace {

// The adder of each Position, in the enumeration's order.
constexpr std::array<void (*)(engine::UiRect&, float), 8> ADDERS = {
    &UiRectExtension::AddX,      &UiRectExtension::AddY,    &UiRectExtension::AddWidth,
    &UiRectExtension::AddHeight, &UiRectExtension::AddLeft, &UiRectExtension::AddRight,
    &UiRectExtension::AddBottom, &UiRectExtension::AddTop,
};

} // namespace

void SafeAreaAdd::ApplySafeArea() {
    engine::UiRect* rect = _watch.FindRect(*this);
    engine::UiRect* canvasRect = _watch.FindCanvasRect(*this);
    if (rect == nullptr || canvasRect == nullptr) {
        // Scene content is wrong; say so once rather than stop the frame.
        if (!_reportedMissingCanvas) {
            VEL_LOG_WARN("SafeArea", "SafeAreaAdd on '{}' has no UI canvas above it",
                         GetSceneObject().Name);
            _reportedMissingCanvas = true;
        }
        return;
    }
    // TakeChange stores the values it reports on, so a change is handed out once and unchanged
    // frames end here.
    if (const auto unitsPerPixel = _watch.TakeChange(*canvasRect)) {
        SafeAreaWatch::Reapply(Elements, *unitsPerPixel, [rect](const Element& rule, float amount) {
            const auto adder = static_cast<size_t>(rule.Position);
            // Skips a Position outside the table; a negative one becomes a huge index and fails
            // the same test.
            if (adder < ADDERS.size()) {
                ADDERS[adder](*rect, amount);
            }
        });
    }
}

} // namespace velmora
