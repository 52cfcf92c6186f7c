/*
 * Checks that posted callbacks wait in a queue until DeliverPending runs them in order on the
 * calling thread and returns how many ran. The queue is shared by the process, so the cases empty
 * it first.
 */
#include "engine/sdk/SdkCallbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(SdkCallbacks, DeliverInPostingOrderAndLeaveLaterPostsForTheNextDelivery) {
    engine::SdkCallbacks::DeliverPending(); // nothing left over from other tests
    std::string ran;
    engine::SdkCallbacks::Post([&ran] {
        ran += "a";
        engine::SdkCallbacks::Post([&ran] { ran += "c"; });
    });
    engine::SdkCallbacks::Post([&ran] { ran += "b"; });
    EXPECT_EQ(ran, "");

    // The first callback posts c while this delivery runs, yet only the two that were already
    // waiting are run.
    EXPECT_EQ(engine::SdkCallbacks::DeliverPending(), 2);
    EXPECT_EQ(ran, "ab");
    EXPECT_EQ(engine::SdkCallbacks::CountPending(), 1);
    EXPECT_EQ(engine::SdkCallbacks::DeliverPending(), 1);
    EXPECT_EQ(ran, "abc");
    EXPECT_EQ(engine::SdkCallbacks::DeliverPending(), 0);
}

TEST(SdkCallbacks, APostFromAnotherThreadRunsOnTheDeliveringThread) {
    engine::SdkCallbacks::DeliverPending();
    std::thread::id ranOn;
    std::thread worker(
        [&ranOn] { engine::SdkCallbacks::Post([&ranOn] { ranOn = std::this_thread::get_id(); }); });
    // Joining first makes sure the post has happened before the delivery counts it.
    worker.join();
    EXPECT_EQ(engine::SdkCallbacks::DeliverPending(), 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

} // namespace
