#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "game/interaction/ShapeGlyph.h"

namespace game {

/// The sound's switch on the play screen: a speaker, crossed out while the sound is muted; a click
/// flips it. The choice is kept in the stored preferences (written when the app pauses or quits),
/// so the next game starts as the player left it. Main thread.
class MuteButton final : public engine::Component {
public:
    /// The stored preference: 1 while muted.
    static constexpr const char* PREFERENCE = "sound_muted";

    engine::Ref<engine::Button> Button;
    engine::Ref<ShapeGlyph> Icon; // on the button

    bool IsMuted() const { return _muted; }

protected:
    void OnCreate() override;

private:
    void Show(bool muted);

    bool _muted = false;
};

} // namespace game
