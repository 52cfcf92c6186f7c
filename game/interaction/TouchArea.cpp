/*
 * Follows one pointer from down to up and writes its effect into the store. Drag and up first
 * check that the pointer is the recorded one, so a second finger can neither move nor stop the
 * pour.
 */
#include "game/interaction/TouchArea.h"

#include "game/state/DataInstance.h"

#include <algorithm>

namespace game {

void TouchArea::OnPointerDown(const engine::PointerEventData& event) {
    if (!DictPointer.empty()) {
        return; // a second finger does nothing while the first is down
    }
    // Recorded even when the ray misses, so a touch that starts beside the board begins to pour
    // once it is dragged onto it.
    DictPointer.emplace(event.PointerId, event);
    if (const std::optional<glm::vec3> hit = _locateBoardPoint()) {
        DataInstance& data = *SingletonComponent<DataInstance>::Instance();
        data.Emit = true;
        data.EmmitPoint = *hit + POUR_HEIGHT;
        data.EmmitPointInit = true;
    }
}

void TouchArea::OnDrag(const engine::PointerEventData& event) {
    if (!DictPointer.contains(event.PointerId)) {
        return;
    }
    DataInstance& data = *SingletonComponent<DataInstance>::Instance();
    data.MoveX = std::clamp(event.Delta.x, -1.0f, 1.0f);
    data.MoveY = std::clamp(event.Delta.y, -1.0f, 1.0f);
    // A miss leaves Emit and the pour point alone: a stroke dragged off the board goes on at its
    // last hit.
    if (const std::optional<glm::vec3> hit = _locateBoardPoint()) {
        data.Emit = true;
        data.EmmitPoint = *hit + POUR_HEIGHT;
    }
}

void TouchArea::OnPointerUp(const engine::PointerEventData& event) {
    if (DictPointer.erase(event.PointerId) == 0) {
        return;
    }
    DataInstance& data = *SingletonComponent<DataInstance>::Instance();
    data.MoveX = 0.0f;
    data.MoveY = 0.0f;
    data.Emit = false;
}

} // namespace game
