/*
 * Turns the live safe area into fractions of the live screen and writes them to the rect's anchors
 * on the enabled axes. A call without a rect, or with a screen of zero width or height, leaves the
 * anchors as they were.
 */
#include "velmora/ui/SafeAreaView.h"

#include "engine/core/Screen.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/UiRect.h"
#include "velmora/core/Log.h"
#include "velmora/ui/ScreenUtil.h"

namespace velmora {

float SafeAreaView::BottomSize() {
    return static_cast<float>(engine::Screen::GetSize().y) - ScreenUtil::SafeArea().Height;
}

engine::UiRect* SafeAreaView::UiRect() {
    if (!_UiRect) {
        _UiRect = GetSceneObject().GetComponent<engine::UiRect>();
    }
    return _UiRect.Get();
}

void SafeAreaView::ApplySafeArea() {
    engine::UiRect* rect = UiRect();
    // Read live, like the safe area: the size kept by ScreenUtil could belong to an earlier
    // resolution and skew the fractions.
    const glm::vec2 screen(engine::Screen::GetSize());
    if (rect == nullptr) {
        VEL_LOG_WARN("SafeArea", "SafeAreaView on '{}' has no UI rect to place",
                     GetSceneObject().Name);
        return;
    }
    if (screen.x <= 0.0f || screen.y <= 0.0f) {
        return; // no screen to place it on
    }
    const engine::FloatRect safeArea = ScreenUtil::SafeArea();
    const glm::vec2 min = safeArea.GetMin();
    const glm::vec2 max = safeArea.GetMax();
    glm::vec2 anchorMin = rect->AnchorMin;
    glm::vec2 anchorMax = rect->AnchorMax;
    // With a screen 1000 pixels wide and a safe area from 50 to 950, the anchors become 0.05 and
    // 0.95. A disabled axis writes back the values read above.
    if (EnableX) {
        anchorMin.x = min.x / screen.x;
        anchorMax.x = max.x / screen.x;
    }
    if (EnableY) {
        anchorMin.y = min.y / screen.y;
        anchorMax.y = max.y / screen.y;
    }
    rect->AnchorMin = anchorMin;
    rect->AnchorMax = anchorMax;
}

} // namespace velmora
