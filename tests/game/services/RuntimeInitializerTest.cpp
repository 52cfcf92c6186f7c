/*
 * Checks the start-up sequence: which lines are logged, in what order, and what happens when an
 * SDK fails or its completion comes late. InitializeBeforeSceneLoad only starts the SDKs; their
 * results wait in SdkCallbacks until DeliverPending runs, which stands for the next frame. The
 * tests take the log before and after that delivery to tell the two phases apart.
 */
#include "game/services/RuntimeInitializer.h"

#include "engine/sdk/SdkCallbacks.h"
#include "engine/sdk/SocialSdk.h"
#include "game/services/AdManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/services/ServicesTest.h"

using namespace game;

namespace {

// Logged before any SDK has completed, so these lines are the same whichever SDK is going to fail.
const std::vector<std::string> HOOK_LINES = {
    "info Startup: RuntimeInitializer::InitializeBeforeSceneLoad() called.",
    "info Ads: social-network SDK initialisation started",
    "info Startup: RuntimeInitializer: AdManager",
    "info Startup: analytics initialisation started",
};

struct StartUp {
    const char* Name;
    const char* Failing;                 // SANDPAPER_SDK_FAIL
    std::vector<std::string> LaterLines; // when the SDKs complete, at the next delivery
};

// Found by googletest through argument-dependent lookup, so messages show the case name and not
// the raw contents of the struct.
void PrintTo(const StartUp& c, std::ostream* out) {
    *out << c.Name;
}

// One SDK fails in each row and the other must still complete. App activation is reported only in
// the row where the social SDK succeeds.
const StartUp START_UPS[] = {
    {"SocialFailsAnalyticsSucceeds",
     "social",
     {"warning SocialSdk: initialisation failed (SANDPAPER_SDK_FAIL names social)",
      "info Ads: social-network SDK failed to initialise", "info AnalyticsSdk: initialised"}},
    {"SocialSucceedsAnalyticsFails",
     "analytics",
     {"info SocialSdk: initialised", "info SocialSdk: app activation reported",
      "warning AnalyticsSdk: initialisation failed (SANDPAPER_SDK_FAIL names analytics)"}},
};

class RuntimeInitializerStartUp : public testing_support::ServicesTest,
                                  public testing::WithParamInterface<StartUp> {};

TEST_P(RuntimeInitializerStartUp, LogsInOrderWithoutWaitingForTheSdks) {
    FailSdks(GetParam().Failing);
    RuntimeInitializer::InitializeBeforeSceneLoad();
    EXPECT_EQ(TakeLines(), HOOK_LINES);

    engine::SdkCallbacks::DeliverPending(); // the next frame
    EXPECT_EQ(TakeLines(), GetParam().LaterLines);
}

// Names the tests after their rows; googletest needs these names to be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, RuntimeInitializerStartUp, testing::ValuesIn(START_UPS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

class AdManagerStartUp : public testing_support::ServicesTest {};

TEST_F(AdManagerStartUp, OnAnInitialisedSdkOnlyReportsAnotherActivation) {
    RuntimeInitializer::InitializeBeforeSceneLoad();
    engine::SdkCallbacks::DeliverPending();
    // The baseline: the completion just delivered has reported the first activation.
    ASSERT_EQ(engine::SocialSdk::CountAppActivations(), 1);
    TakeLines();

    // With the SDK ready, a second initialisation reports the activation directly and queues no
    // callback, so the count reaches 2 without another delivery.
    AdManager::Instance()->InitializeManager();
    EXPECT_EQ(TakeLines(), std::vector<std::string>{"info SocialSdk: app activation reported"});
    EXPECT_EQ(engine::SdkCallbacks::CountPending(), 0);
    EXPECT_EQ(engine::SocialSdk::CountAppActivations(), 2);
}

TEST_F(AdManagerStartUp, ACompletionAfterTheManagerWasDestroyedDoesNothing) {
    RuntimeInitializer::InitializeBeforeSceneLoad();
    // Destroys the manager while its SDK completion is still pending.
    engine::AssetStore::Get().Clear();
    TakeLines();
    engine::SdkCallbacks::DeliverPending();
    // The SDK still finishes; the manager's completion is skipped, so no activation follows.
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"info SocialSdk: initialised",
                                                     "info AnalyticsSdk: initialised"}));
    EXPECT_EQ(engine::SocialSdk::CountAppActivations(), 0);
}

} // namespace
