/*
 * Checks that AdManager, which shows no ads here, still completes requests and logs them. Show
 * requests run their completion before returning, and the interstitial one also stays stored for
 * the closed event to run again. AdManagerEvents gives the tests a way to fire the manager's event
 * hooks, and the log lines are taken after each step so that a check sees just that step's output.
 */
#include "game/services/AdManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/services/ServicesTest.h"

using namespace game;

namespace game {

// The ad network's event binding, which the game does not have: fires the manager's hooks (the
// manager's friend, so in its namespace).
class AdManagerEvents {
public:
    using Hook = void (AdManager::*)();

    // Access is checked where a member is named, not where its pointer is called. The hooks are
    // named inside this friend class, so the tests can pass the pointers around freely.
    static void Fire(AdManager& manager, Hook hook) { (manager.*hook)(); }

    // Kept out of LOGGED because it also runs the stored interstitial callback besides logging.
    static constexpr Hook INTERSTITIAL_CLOSED = &AdManager::InterstitialAdClosedEvent;

    struct Logged {
        const char* Name;
        Hook Fired;
    };

    // Each name must equal the text its hook logs, since the test builds the expected line from
    // it.
    static constexpr Logged LOGGED[] = {
        {"RewardedVideoAdOpenedEvent", &AdManager::RewardedVideoAdOpenedEvent},
        {"RewardedVideoAdClosedEvent", &AdManager::RewardedVideoAdClosedEvent},
        {"RewardedVideoAdStartedEvent", &AdManager::RewardedVideoAdStartedEvent},
        {"RewardedVideoAdEndedEvent", &AdManager::RewardedVideoAdEndedEvent},
        {"InterstitialAdShowSucceededEvent", &AdManager::InterstitialAdShowSucceededEvent},
        {"InterstitialAdClickedEvent", &AdManager::InterstitialAdClickedEvent},
        {"InterstitialAdReadyEvent", &AdManager::InterstitialAdReadyEvent},
        {"InterstitialAdOpenedEvent", &AdManager::InterstitialAdOpenedEvent},
    };
};

} // namespace game

namespace {

class AdRequests : public testing_support::ServicesTest {
protected:
    AdManager& Manager() { return *AdManager::Instance(); }
};

TEST_F(AdRequests, RewardedVideoCompletesOnceBeforeReturning) {
    int completions = 0;
    Manager().ShowRewardedVideo([this, &completions] {
        ++completions;
        // Already logged when the completion runs: it comes last.
        EXPECT_EQ(TakeLines(), std::vector<std::string>{
                                   "info Ads: ShowRewardedVideo: skip showing rewarded video"});
    });
    // Nothing is delivered or updated in between, so the count of 1 shows the completion ran
    // inside the call.
    EXPECT_EQ(completions, 1);
}

TEST_F(AdRequests, RequestsWithoutACallbackOnlyLog) {
    Manager().ShowRewardedVideo(nullptr);
    Manager().InitInterstitial(nullptr);
    Manager().ShowInterstitial(nullptr, nullptr);
    // Four calls but three expected lines: resuming the plugins logs nothing.
    Manager().ResumePlugins(true);
    const std::vector<std::string> expected = {
        "info Ads: ShowRewardedVideo: skip showing rewarded video", "info Ads: InitInterstitial",
        "info Ads: ShowInterstitial: skip showing interstitial"};
    EXPECT_EQ(TakeLines(), expected);
}

TEST_F(AdRequests, ALaterInterstitialReplacesTheStoredCallback) {
    std::string ran;
    Manager().ShowInterstitial(nullptr, [&ran] { ran += "first "; });
    Manager().ShowInterstitial(nullptr, [&ran] { ran += "second "; });
    // Each request runs its own callback at once, and the second replaces the first in storage.
    // The closed event below therefore appends "second " once more and not "first ".
    EXPECT_EQ(ran, "first second ");
    // Drops the lines of the two requests, so the check below sees the event's line alone.
    TakeLines();

    AdManagerEvents::Fire(Manager(), AdManagerEvents::INTERSTITIAL_CLOSED);
    EXPECT_EQ(ran, "first second second ");
    EXPECT_EQ(TakeLines(), std::vector<std::string>{"info Ads: InterstitialAdClosedEvent"});
}

TEST_F(AdRequests, EventHooksLogTheirNames) {
    for (const AdManagerEvents::Logged& hook : AdManagerEvents::LOGGED) {
        SCOPED_TRACE(hook.Name);
        AdManagerEvents::Fire(Manager(), hook.Fired);
        EXPECT_EQ(TakeLines(), std::vector<std::string>{std::string("info Ads: ") + hook.Name});
    }
}

} // namespace
