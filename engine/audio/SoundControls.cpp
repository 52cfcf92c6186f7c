#include "engine/audio/SoundControls.h"

namespace engine {

SoundControls& SoundControls::Shared() {
    static SoundControls controls;
    return controls;
}

void SoundControls::AddLandings(int grains) {
    if (grains > 0) {
        _landings.fetch_add(static_cast<uint64_t>(grains), RELAXED);
    }
}

void SoundControls::Reset() {
    SetPourRate(0.0f);
    SetSlidingSpeed(0.0f);
    SetMuted(false);
    // The total only grows: mixers take differences, so it is left where it is.
}

} // namespace engine
