/*
 * Turns clicks and key presses into calls on the store and on the OpenGallery callback. OnCreate
 * wires whichever buttons are assigned, while OnUpdate polls the keys and the store.
 */
#include "game/interaction/BoardButtons.h"

#include "engine/input/Input.h"
#include "engine/scene/Subscribe.h"
#include "game/state/DataInstance.h"

namespace game {

void BoardButtons::OnCreate() {
    if (Undo) {
        engine::SubscribeWhileAlive(Undo->GetClicks(), *this, [](const engine::Click&) {
            SingletonComponent<DataInstance>::Instance()->OnUndo();
        });
    }
    if (Gallery) {
        engine::SubscribeWhileAlive(Gallery->GetClicks(), *this, [this](const engine::Click&) {
            if (OpenGallery) {
                OpenGallery();
            }
        });
    }
}

void BoardButtons::OnUpdate() {
    DataInstance& data = *SingletonComponent<DataInstance>::Instance();
    if (engine::Input::WasKeyPressed(UNDO_KEY)) {
        data.OnUndo();
    }
    if (engine::Input::WasKeyPressed(GALLERY_KEY) && OpenGallery) {
        OpenGallery();
    }
    // The undo state is polled, so SetInteractable is called just when the button and the store
    // disagree, not on each frame.
    if (Undo && Undo->IsInteractable() != data.CanUndo()) {
        Undo->SetInteractable(data.CanUndo());
    }
}

} // namespace game
