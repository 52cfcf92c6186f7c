#include "engine/audio/AudioDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/ScopedEnvironment.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only a failsafe: the waits end on what the device's thread did, not on the clock.
constexpr auto PATIENCE = std::chrono::seconds(20);

bool WaitUntil(const std::function<bool()>& done) {
    const Clock::time_point deadline = Clock::now() + PATIENCE;
    while (!done() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// SDL's dummy driver plays into nothing at the pace of a real device: the mixing on the device's
// thread is the same as on speakers.
TEST(AudioDevice, MixesOnItsOwnThreadWhatTheControlsAsk) {
    testing_support::ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "dummy");
    engine::SoundControls controls;
    auto device = engine::AudioDevice::Open(controls, 1);
    ASSERT_TRUE(device) << device.Error().Message;
    engine::AudioDevice& speakers = **device;
    EXPECT_EQ(speakers.GetDriverName(), "dummy");
    EXPECT_GT(speakers.GetSampleRate(), 0);

    const uint64_t start = speakers.CountBlocks();
    ASSERT_TRUE(WaitUntil([&] { return speakers.CountBlocks() > start + 2; }));
    EXPECT_FALSE(speakers.IsAudible());

    controls.SetPourRate(200.0f);
    EXPECT_TRUE(WaitUntil([&] { return speakers.IsAudible(); }));
    controls.SetPourRate(0.0f);
    EXPECT_TRUE(WaitUntil([&] { return !speakers.IsAudible(); }));
}

TEST(AudioDevice, SaysWhyThereIsNoSound) {
    testing_support::ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "no-such-driver");
    engine::SoundControls controls;
    auto device = engine::AudioDevice::Open(controls, 1);
    ASSERT_FALSE(device);
    EXPECT_NE(device.Error().Message.find("no sound"), std::string::npos) << device.Error().Message;
}

} // namespace
