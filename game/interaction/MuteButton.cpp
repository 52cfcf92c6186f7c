/*
 * Routes each change of the mute state through Show, so the flag, the shared sound controls and
 * the icon change together. Creation feeds it the stored preference, with 0 as the default, and a
 * click feeds it the opposite of the current state.
 */
#include "game/interaction/MuteButton.h"

#include "engine/audio/SoundControls.h"
#include "engine/core/Preferences.h"
#include "engine/scene/Subscribe.h"

namespace game {

void MuteButton::OnCreate() {
    Show(engine::StoredPreferences().GetInt(PREFERENCE, 0) != 0);
    if (Button) {
        engine::SubscribeWhileAlive(Button->GetClicks(), *this, [this](const engine::Click&) {
            Show(!_muted);
            engine::StoredPreferences().SetInt(PREFERENCE, _muted ? 1 : 0);
        });
    }
}

void MuteButton::Show(bool muted) {
    _muted = muted;
    engine::SoundControls::Shared().SetMuted(muted);
    if (Icon) {
        Icon->SetShape(muted ? GlyphShape::SpeakerMuted : GlyphShape::Speaker);
    }
}

} // namespace game
