/*
 * Simulates the social SDK's start-up and activation reports over one process-wide record. Init
 * posts a completion to SdkCallbacks, and its delivery settles the state and then tells the
 * caller. ActivateApp counts only once that state is initialised, so the caller has to wait for a
 * successful completion first.
 */
#include "engine/sdk/SocialSdk.h"

#include "engine/core/Log.h"
#include "engine/sdk/SdkCallbacks.h"
#include "engine/sdk/SdkFailures.h"

#include <utility>

namespace engine {

namespace {

enum class State {
    NotInitialized,
    Initializing,
    Initialized,
    Failed,
};

struct Sdk {
    State Current = State::NotInitialized;
    int Activations = 0;
    int Generation = 0; // bumped by Reset, so that a completion from before it is dropped
    SocialSdk::GameVisibility OnGameVisibility;
};

Sdk& TheSdk() {
    static Sdk sdk;
    return sdk;
}

} // namespace

bool SocialSdk::IsInitialized() {
    return TheSdk().Current == State::Initialized;
}

void SocialSdk::Init(InitComplete onInitComplete, GameVisibility onGameVisibility,
                     const std::optional<AuthResponse>& authResponse) {
    (void)authResponse; // the stand-in signs nobody in
    Sdk& sdk = TheSdk();
    // Each Init replaces the visibility callback, even when the SDK is already running or
    // initialised.
    sdk.OnGameVisibility = std::move(onGameVisibility);
    const int generation = sdk.Generation;
    // No second initialisation starts. While one is still running, this completion is queued
    // behind the first, so the state is settled by the time it runs. A failed SDK does not enter
    // here and tries again.
    if (sdk.Current == State::Initialized || sdk.Current == State::Initializing) {
        SdkCallbacks::Post([generation, done = std::move(onInitComplete)] {
            if (generation == TheSdk().Generation && done) {
                done();
            }
        });
        return;
    }
    sdk.Current = State::Initializing;
    const bool fail = SdkFailures::FromEnvironment().Social;
    SdkCallbacks::Post([generation, fail, done = std::move(onInitComplete)] {
        Sdk& later = TheSdk();
        // Init at generation 0, Reset, then Init again leaves two completions queued: the first is
        // dropped without calling its callback, and the second carries generation 1 and runs.
        if (generation != later.Generation) {
            return;
        }
        later.Current = fail ? State::Failed : State::Initialized;
        if (fail) {
            LogWarning("SocialSdk", "initialisation failed (SANDPAPER_SDK_FAIL names social)");
        } else {
            LogInfo("SocialSdk", "initialised");
        }
        // Called last, so the callback already sees the final state and can call ActivateApp
        // directly. It may be empty, hence the test.
        if (done) {
            done();
        }
    });
}

void SocialSdk::ActivateApp() {
    Sdk& sdk = TheSdk();
    if (sdk.Current != State::Initialized) {
        LogWarning("SocialSdk", "app activation refused: the SDK is not initialised");
        return;
    }
    ++sdk.Activations;
    LogInfo("SocialSdk", "app activation reported");
}

int SocialSdk::CountAppActivations() {
    return TheSdk().Activations;
}

void SocialSdk::Reset() {
    Sdk& sdk = TheSdk();
    sdk.Current = State::NotInitialized;
    sdk.Activations = 0;
    sdk.OnGameVisibility = nullptr;
    ++sdk.Generation;
}

} // namespace engine
