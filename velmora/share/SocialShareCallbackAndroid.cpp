/*
 * Turns the engine's pause and focus events into log lines; only a pause event with paused false
 * goes on to Callback, which may be unset.
 */
#include "velmora/share/SocialShareCallbackAndroid.h"

#include "velmora/core/Log.h"

namespace velmora {

namespace {

const char* FlagText(bool flag) {
    return flag ? "True" : "False";
}

} // namespace

void SocialShareCallbackAndroid::OnPause(bool paused) {
    VEL_LOG_DEBUG("Share", "AppPause;{}", FlagText(paused));
    if (!paused && Callback) {
        Callback();
    }
}

void SocialShareCallbackAndroid::OnFocus(bool focused) {
    VEL_LOG_DEBUG("Share", "AppFocus;{}", FlagText(focused));
}

} // namespace velmora
