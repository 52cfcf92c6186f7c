/*
 * Subscribes to the store's end flag at creation and passes its inverse to the animator. The store
 * must already exist by then, because its instance is dereferenced at once.
 */
#include "game/interaction/MainSceneManager.h"

#include "engine/scene/Subscribe.h"
#include "game/state/DataInstance.h"

namespace game {

void MainSceneManager::OnCreate() {
    engine::SubscribeWhileAlive(
        SingletonComponent<DataInstance>::Instance()->OnChangeEndAsObservable(), *this,
        [this](bool end) {
            if (AnimatorUI) {
                AnimatorUI->SetBool(SHOW_PARAMETER, !end);
            }
        });
}

} // namespace game
