#pragma once

#include "engine/core/Result.h"

#include <string_view>

namespace engine {

/// The app's own Java class that hosts the game's activity: native code reads the running
/// activity from its static field. On a desktop the stand-in jar supplies a recording version.
class PlayerHost {
public:
    static constexpr std::string_view CLASS_NAME = "com.velmora.player.PlayerHost";

    /// Static field of CLASS_NAME holding the running android.app.Activity.
    static constexpr std::string_view ACTIVITY_FIELD = "runningActivity";

    /// The system's default vibration (the phone's own length and strength). Fails when the
    /// bridge is unavailable or the host class throws.
    static Result<void> VibrateDefault();
};

} // namespace engine
