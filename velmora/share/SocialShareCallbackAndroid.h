#pragma once

#include "engine/scene/Component.h"

#include <functional>

namespace velmora {

/// Notices the app's return from the background, as after a share sheet: on each resume it runs
/// Callback. Pause and focus changes are logged at debug level. Main thread only.
class SocialShareCallbackAndroid final : public engine::Component {
public:
    /// Runs on each resume while set.
    std::function<void()> Callback;

protected:
    void OnPause(bool paused) override;
    void OnFocus(bool focused) override;
};

} // namespace velmora
