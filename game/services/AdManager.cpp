/*
 * Starts the social-network SDK and answers ad requests without showing an ad. InitializeManager
 * hands over to InitializePlugins, which either activates the app directly or starts Init and
 * leaves the activation to InitCallback. ShowRewardedVideo and ShowInterstitial keep their
 * completions in separate members and run them before returning, so the caller's follow-up work
 * happens inside the request.
 */
#include "game/services/AdManager.h"

#include "engine/scene/Object.h"
#include "engine/sdk/SocialSdk.h"
#include "velmora/core/Log.h"

#include <utility>

namespace game {

namespace {

constexpr const char* CATEGORY = "Ads";

} // namespace

void AdManager::InitializeManager() {
    InitializePlugins();
}

void AdManager::InitializePlugins() {
    // With the SDK already up, Init is not called and InitCallback will not run from here, so the
    // activation is reported directly.
    if (engine::SocialSdk::IsInitialized()) {
        engine::SocialSdk::ActivateApp();
        return;
    }
    // The SDK completes later; by then this asset may have been destroyed (tests clear the
    // store), so the completion holds a checked reference, not a pointer.
    const engine::Ref<AdManager> self(this);
    engine::SocialSdk::Init(
        [self] {
            if (self) {
                self->InitCallback();
            }
        },
        [self](bool isGameShown) {
            if (self) {
                self->OnGameVisibilityChanged(isGameShown);
            }
        });
    // Says only that Init was called; a failure is logged later, by InitCallback.
    VEL_LOG_INFO(CATEGORY, "social-network SDK initialisation started");
}

void AdManager::InitCallback() {
    // The completion carries no result, so the outcome is read back from the SDK. After a failure
    // no activation is reported and nothing is retried here.
    if (engine::SocialSdk::IsInitialized()) {
        engine::SocialSdk::ActivateApp();
    } else {
        VEL_LOG_INFO(CATEGORY, "social-network SDK failed to initialise");
    }
}

void AdManager::OnGameVisibilityChanged(bool isGameShown) {
    (void)isGameShown;
}

void AdManager::SetCallback() {}

void AdManager::ShowRewardedVideo(OnComplete callback) {
    // The parameter is moved from here, so the test and the call below must use the member.
    _callback = std::move(callback);
    VEL_LOG_INFO(CATEGORY, "ShowRewardedVideo: skip showing rewarded video");
    // Calling an empty std::function throws, so a request without a completion only logs.
    if (_callback) {
        _callback();
    }
}

void AdManager::InitInterstitial(engine::Component* caller) {
    (void)caller;
    VEL_LOG_INFO(CATEGORY, "InitInterstitial");
}

void AdManager::ShowInterstitial(engine::Component* caller, OnComplete callback) {
    (void)caller;
    _interstitial_callback = std::move(callback);
    VEL_LOG_INFO(CATEGORY, "ShowInterstitial: skip showing interstitial");
    if (_interstitial_callback) {
        _interstitial_callback();
    }
}

void AdManager::ResumePlugins(bool isPaused) {
    (void)isPaused;
}

void AdManager::RewardedVideoAdOpenedEvent() {
    VEL_LOG_INFO(CATEGORY, "RewardedVideoAdOpenedEvent");
}

void AdManager::RewardedVideoAdClosedEvent() {
    VEL_LOG_INFO(CATEGORY, "RewardedVideoAdClosedEvent");
}

void AdManager::RewardedVideoAvailabilityChangedEvent(bool available) {
    (void)available;
}

void AdManager::RewardedVideoAdStartedEvent() {
    VEL_LOG_INFO(CATEGORY, "RewardedVideoAdStartedEvent");
}

void AdManager::RewardedVideoAdEndedEvent() {
    VEL_LOG_INFO(CATEGORY, "RewardedVideoAdEndedEvent");
}

void AdManager::InterstitialAdShowSucceededEvent() {
    VEL_LOG_INFO(CATEGORY, "InterstitialAdShowSucceededEvent");
}

void AdManager::InterstitialAdClickedEvent() {
    VEL_LOG_INFO(CATEGORY, "InterstitialAdClickedEvent");
}

void AdManager::InterstitialAdClosedEvent() {
    VEL_LOG_INFO(CATEGORY, "InterstitialAdClosedEvent");
    // Empty until ShowInterstitial has stored a completion; an event before that only logs.
    if (_interstitial_callback) {
        _interstitial_callback();
    }
}

void AdManager::InterstitialAdReadyEvent() {
    VEL_LOG_INFO(CATEGORY, "InterstitialAdReadyEvent");
}

void AdManager::InterstitialAdOpenedEvent() {
    VEL_LOG_INFO(CATEGORY, "InterstitialAdOpenedEvent");
}

} // namespace game
