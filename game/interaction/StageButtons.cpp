/*
 * Connects each button that is set to one call on the store. The handlers look the store up when
 * clicked, so it need not exist yet at creation.
 */
#include "game/interaction/StageButtons.h"

#include "engine/scene/Subscribe.h"
#include "game/state/DataInstance.h"

namespace game {

void StageButtons::OnCreate() {
    if (End) {
        engine::SubscribeWhileAlive(End->GetClicks(), *this, [](const engine::Click&) {
            SingletonComponent<DataInstance>::Instance()->OnToggleEnd();
        });
    }
    if (Next) {
        engine::SubscribeWhileAlive(Next->GetClicks(), *this, [](const engine::Click&) {
            SingletonComponent<DataInstance>::Instance()->OnNextStage();
        });
    }
}

} // namespace game
