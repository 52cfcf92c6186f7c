#pragma once

#include "engine/scene/Component.h"
#include "velmora/core/Singleton.h"

#include <functional>
#include <string_view>

namespace game {

/// The game's ad service, and the owner of the social-network SDK's start-up. No ad network is
/// linked: every ad request logs that it skips the ad and completes at once, calling its callback
/// before it returns. A data asset with one instance (Singleton<AdManager>) that lives for the
/// process once the start-up hook has obtained it. Main thread only.
class AdManager : public Singleton<AdManager> {
public:
    /// The completion of an ad request.
    using OnComplete = std::function<void()>;

    AdManager() = default;

    /// Brings up the social-network SDK: reports an app activation if it is initialised, else
    /// starts its initialisation without waiting for it.
    void InitializeManager();

    /// Stores callback as the latest rewarded-video completion and calls it at once.
    void ShowRewardedVideo(OnComplete callback);

    /// Logs the request; caller (the requesting component) is not used.
    void InitInterstitial(engine::Component* caller);

    /// Stores callback as the latest interstitial completion and calls it at once; caller is not
    /// used.
    void ShowInterstitial(engine::Component* caller, OnComplete callback);

    /// Called when the app pauses or resumes; nothing to do without an ad network.
    void ResumePlugins(bool isPaused);

private:
    // Stands in for an ad network's event binding in tests (SetCallback attaches none).
    friend class AdManagerEvents;

    void InitializePlugins();

    /// The social-network SDK's initialisation has ended.
    void InitCallback();

    /// The SDK shows or hides its own screens over the game; nothing to do.
    void OnGameVisibilityChanged(bool isGameShown);

    /// Where an ad network's events would be attached to the hooks below; attaches nothing.
    void SetCallback();

    void RewardedVideoAdOpenedEvent();
    void RewardedVideoAdClosedEvent();
    void RewardedVideoAvailabilityChangedEvent(bool available);
    void RewardedVideoAdStartedEvent();
    void RewardedVideoAdEndedEvent();
    void InterstitialAdShowSucceededEvent();
    void InterstitialAdClickedEvent();
    void InterstitialAdClosedEvent();
    void InterstitialAdReadyEvent();
    void InterstitialAdOpenedEvent();

    /// A user-segment key for the reward mode; nothing uses it yet.
    static constexpr std::string_view SEGMENT_KEY_REWARD_MODE = "RewardMode";

    OnComplete _callback;              // latest rewarded-video completion; never cleared
    OnComplete _interstitial_callback; // latest interstitial completion; never cleared
};

} // namespace game
