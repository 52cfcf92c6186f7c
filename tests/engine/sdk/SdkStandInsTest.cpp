/*
 * Checks how the social and analytics SDK classes start up, fail on request and report it.
 * Starting one leaves it uninitialised at first, and the outcome arrives with the next
 * SdkCallbacks::DeliverPending, so the cases call that before they look at the result. FailSdks
 * names the SDKs that are to fail and has to come before the start that should see it. A
 * CaptureSink collects the log records that the cases count.
 */
#include "engine/core/Log.h"
#include "engine/sdk/AnalyticsSdk.h"
#include "engine/sdk/SdkCallbacks.h"
#include "engine/sdk/SocialSdk.h"

#include <gtest/gtest.h>

#include "tests/support/sdk/SdkTest.h"

namespace {

using engine::LogLevel;
using engine::SocialSdk;

class SocialSdkInit : public testing_support::SdkTest {};

TEST_F(SocialSdkInit, CompletesAtTheNextDeliveryNotDuringInit) {
    int completions = 0;
    SocialSdk::Init([&completions] { ++completions; }, [](bool) {});
    EXPECT_FALSE(SocialSdk::IsInitialized());
    EXPECT_EQ(completions, 0);

    engine::SdkCallbacks::DeliverPending();
    EXPECT_TRUE(SocialSdk::IsInitialized());
    EXPECT_EQ(completions, 1);
    // A second delivery shows that the completion was queued once and does not repeat.
    engine::SdkCallbacks::DeliverPending();
    EXPECT_EQ(completions, 1);
}

TEST_F(SocialSdkInit, FailsWhenTheEnvironmentSaysSoAndStillCompletes) {
    const engine::CaptureSink log;
    FailSdks("social");
    int completions = 0;
    SocialSdk::Init([&completions] { ++completions; }, [](bool) {});
    engine::SdkCallbacks::DeliverPending();
    EXPECT_FALSE(SocialSdk::IsInitialized());
    // The completion runs after a failure as well, so it says only that the attempt is over. A
    // caller has to ask IsInitialized for the result.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(log.Count(LogLevel::Warning, "initialisation failed"), 1);

    // A failed SDK can be initialised again, and then it reads the environment anew.
    FailSdks("");
    SocialSdk::Init([&completions] { ++completions; }, [](bool) {});
    engine::SdkCallbacks::DeliverPending();
    EXPECT_TRUE(SocialSdk::IsInitialized());
    EXPECT_EQ(completions, 2);
}

// The refused activation is logged and then forgotten, not saved for later: after three calls the
// count is 2. Empty callbacks are accepted by Init.
TEST_F(SocialSdkInit, ActivationsCountOnlyOnceInitialised) {
    const engine::CaptureSink log;
    SocialSdk::ActivateApp();
    EXPECT_EQ(SocialSdk::CountAppActivations(), 0);
    EXPECT_EQ(log.Count(LogLevel::Warning, "app activation refused"), 1);

    SocialSdk::Init({}, {});
    engine::SdkCallbacks::DeliverPending();
    SocialSdk::ActivateApp();
    SocialSdk::ActivateApp();
    EXPECT_EQ(SocialSdk::CountAppActivations(), 2);
}

// The request to fail changes nothing here, because an SDK that is already initialised does not
// start again. Its caller still gets a completion, at the next delivery.
TEST_F(SocialSdkInit, InitOfAnInitialisedSdkOnlyCompletesAgain) {
    SocialSdk::Init({}, {});
    engine::SdkCallbacks::DeliverPending();
    FailSdks("social"); // would fail a real new initialisation
    bool completed = false;
    SocialSdk::Init([&completed] { completed = true; }, {});
    engine::SdkCallbacks::DeliverPending();
    EXPECT_TRUE(completed);
    EXPECT_TRUE(SocialSdk::IsInitialized());
}

// Reset comes between Init and the delivery, so it has to cancel both the completion and the
// change to the initialised state.
TEST_F(SocialSdkInit, ResetDropsAPendingCompletion) {
    bool completed = false;
    SocialSdk::Init([&completed] { completed = true; }, {});
    SocialSdk::Reset();
    engine::SdkCallbacks::DeliverPending();
    EXPECT_FALSE(completed);
    EXPECT_FALSE(SocialSdk::IsInitialized());
}

class AnalyticsSdkInit : public testing_support::SdkTest {};

// The last case names the other SDK, which must not affect this one.
TEST_F(AnalyticsSdkInit, EndsAtTheNextDeliveryAndFailsOnRequest) {
    const struct {
        const char* Failures;
        bool Initialized;
        LogLevel Level;
        const char* Line;
    } cases[] = {
        {"", true, LogLevel::Info, "initialised"},
        {"analytics", false, LogLevel::Warning, "initialisation failed"},
        {"social", true, LogLevel::Info, "initialised"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Failures);
        const engine::CaptureSink log;
        // The cases share one process, so the state left by the previous pass has to go before the
        // next start.
        engine::AnalyticsSdk::Reset();
        FailSdks(c.Failures);
        engine::AnalyticsSdk::Initialize();
        engine::AnalyticsSdk::Initialize(); // a second call while it runs changes nothing
        EXPECT_FALSE(engine::AnalyticsSdk::IsInitialized());
        // One callback is delivered for two calls of Initialize, which shows that the second did
        // not queue a start of its own.
        EXPECT_EQ(engine::SdkCallbacks::DeliverPending(), 1);
        EXPECT_EQ(engine::AnalyticsSdk::IsInitialized(), c.Initialized);
        ASSERT_EQ(log.GetRecords().size(), 1U);
        EXPECT_EQ(log.GetRecords()[0].Level, c.Level);
        EXPECT_EQ(log.GetRecords()[0].Category, "AnalyticsSdk");
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the message begins with the expected words.
        EXPECT_EQ(log.GetRecords()[0].Message.rfind(c.Line, 0), 0U);
    }
}

// The name is one letter short of "analytics". The warning is there straight after Initialize,
// before any delivery, and the misspelt name makes nothing fail.
TEST_F(AnalyticsSdkInit, UnknownNamesInTheEnvironmentAreReported) {
    const engine::CaptureSink log;
    FailSdks("analytic");
    engine::AnalyticsSdk::Initialize();
    EXPECT_EQ(log.Count(LogLevel::Warning,
                        "SANDPAPER_SDK_FAIL: 'analytic' is not an SDK (known: social, analytics)"),
              1);
    engine::SdkCallbacks::DeliverPending();
    EXPECT_TRUE(engine::AnalyticsSdk::IsInitialized());
}

} // namespace
