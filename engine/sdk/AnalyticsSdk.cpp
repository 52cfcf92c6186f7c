/*
 * Simulates an asynchronous initialisation as a small state machine kept in one process-wide
 * record. Initialize marks the state as running and posts a completion to SdkCallbacks, which
 * later settles it as initialised or failed.
 */
#include "engine/sdk/AnalyticsSdk.h"

#include "engine/core/Log.h"
#include "engine/sdk/SdkCallbacks.h"
#include "engine/sdk/SdkFailures.h"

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
    int Generation = 0; // bumped by Reset, so that a completion from before it is dropped
};

Sdk& TheSdk() {
    static Sdk sdk;
    return sdk;
}

} // namespace

void AnalyticsSdk::Initialize() {
    Sdk& sdk = TheSdk();
    // A failed state passes this test, so calling again after a failure tries once more.
    if (sdk.Current == State::Initializing || sdk.Current == State::Initialized) {
        return;
    }
    sdk.Current = State::Initializing;
    // The environment is read when the work starts, so a later change to the variable does not
    // alter this attempt.
    const bool fail = SdkFailures::FromEnvironment().Analytics;
    SdkCallbacks::Post([generation = sdk.Generation, fail] {
        Sdk& later = TheSdk();
        // Started at generation 0 and then Reset, the completion finds generation 1 and leaves the
        // state alone.
        if (generation != later.Generation) {
            return;
        }
        later.Current = fail ? State::Failed : State::Initialized;
        if (fail) {
            LogWarning("AnalyticsSdk",
                       "initialisation failed (SANDPAPER_SDK_FAIL names analytics)");
        } else {
            LogInfo("AnalyticsSdk", "initialised");
        }
    });
}

bool AnalyticsSdk::IsInitialized() {
    return TheSdk().Current == State::Initialized;
}

void AnalyticsSdk::Reset() {
    Sdk& sdk = TheSdk();
    sdk.Current = State::NotInitialized;
    ++sdk.Generation;
}

} // namespace engine
