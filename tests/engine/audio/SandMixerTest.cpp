/*
 * Renders sand sounds offline, without a device, and judges them by loudness and by the jumps
 * between samples. A test sets rates and landings on a SoundControls, and the mixer takes them up
 * with the next block it renders, so a change falls on a block boundary. Render drives that loop,
 * Rms measures a window of the result and At turns seconds into the window's bounds. The table of
 * abrupt changes runs a loop of its own, because its rows may ask for another sample rate.
 */
#include "engine/audio/SandMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using engine::SandMixer;
using engine::SoundControls;

constexpr int RATE = SandMixer::DEFAULT_SAMPLE_RATE;
constexpr int BLOCK = 800; // one frame at 60 frames a second

// Renders seconds of sound a block at a time, calling the change before each block with the
// block's start time; the samples, in order.
std::vector<float> Render(SandMixer& mixer, SoundControls& controls, float seconds,
                          const std::function<void(float)>& change = {}) {
    std::vector<float> samples;
    std::vector<float> block(BLOCK);
    // The cast drops a last partial block, so the result can be shorter than asked. At 48000
    // samples a second, 1.0 seconds makes 60 blocks.
    const int blocks = static_cast<int>(seconds * RATE / BLOCK);
    for (int b = 0; b < blocks; ++b) {
        if (change) {
            // Runs ahead of the block it is timed for, so what it sets at time t can be heard from
            // sample At(t) on.
            change(static_cast<float>(b * BLOCK) / RATE);
        }
        mixer.Render(block, controls);
        samples.insert(samples.end(), block.begin(), block.end());
    }
    return samples;
}

// Root mean square of the samples in [from, to), summed in double. The end is clipped to the
// sample count, and an empty window gives 0 instead of dividing by zero.
double Rms(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, samples.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Largest distance between two neighbouring samples, the measure of a click; fewer than two
// samples give 0.
float LargestStep(const std::vector<float>& samples) {
    float largest = 0.0f;
    for (size_t i = 1; i < samples.size(); ++i) {
        largest = std::max(largest, std::fabs(samples[i] - samples[i - 1]));
    }
    return largest;
}

// Index of the sample at that time, rounded down. It holds only for sound rendered at RATE.
size_t At(float seconds) {
    return static_cast<size_t>(seconds * RATE);
}

TEST(SandMixer, IsSilentWhileNothingIsAsked) {
    SoundControls controls;
    SandMixer mixer(RATE, 1);
    const std::vector<float> samples = Render(mixer, controls, 1.0f);
    // Compares with exact zero: silence means no signal, not a faint one.
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; }));
    EXPECT_FALSE(mixer.IsAudible());
}

TEST(SandMixer, HissGrowsLouderWithThePourRate) {
    double previous = 0.0;
    for (const float rate : {25.0f, 50.0f, 100.0f, 200.0f, SandMixer::FULL_POUR_RATE}) {
        SCOPED_TRACE(rate);
        // Each rate gets fresh controls and a mixer with the same seed, so the rate alone makes
        // the difference.
        SoundControls controls;
        controls.SetPourRate(rate);
        SandMixer mixer(RATE, 1);
        // Measures the second half only, so that the fade-in does not pull the value down.
        const double rms = Rms(Render(mixer, controls, 1.0f), At(0.5f));
        // Each rate must be at least a fifth louder than the one before; the first only has to be
        // audible, as previous starts at 0.
        EXPECT_GT(rms, previous * 1.2);
        previous = rms;
    }
}

TEST(SandMixer, RushOfSlidingSandGrowsWithItsSpeed) {
    double previous = 0.0;
    for (const float speed : {4.0f, 40.0f, SandMixer::FULL_SLIDING_SPEED}) {
        SCOPED_TRACE(speed);
        SoundControls controls;
        controls.SetSlidingSpeed(speed);
        SandMixer mixer(RATE, 1);
        const double rms = Rms(Render(mixer, controls, 1.0f), At(0.5f));
        // A steeper factor than for the pour, over fewer and wider steps of speed.
        EXPECT_GT(rms, previous * 1.5);
        previous = rms;
    }
}

// Landings are heard as ticks only when they happen: a burst, then silence again.
TEST(SandMixer, TicksForLandingsAndFallsSilentAfter) {
    SoundControls controls;
    controls.AddLandings(500); // before the mixer: not its to hear
    SandMixer mixer(RATE, 1);
    const std::vector<float> samples = Render(mixer, controls, 1.0f, [&controls](float t) {
        // At 48000 samples a second this covers the six blocks that start from 0.2 up to 0.3
        // seconds, so 24 landings in all.
        if (t >= 0.2f && t < 0.3f) {
            controls.AddLandings(4);
        }
    });
    EXPECT_EQ(Rms(samples, 0, At(0.2f)), 0.0);
    EXPECT_GT(Rms(samples, At(0.2f), At(0.3f)), 0.005);
    // Leaves 0.2 seconds after the last landings for the ticks to ring out, then wants exact
    // zeros.
    EXPECT_EQ(Rms(samples, At(0.5f)), 0.0);
    EXPECT_FALSE(mixer.IsAudible());
}

// The levels glide: a pour that starts is quiet in its first milliseconds, and one that stops
// fades rather than cuts, then falls silent.
TEST(SandMixer, FadesInAndOut) {
    SoundControls controls;
    SandMixer mixer(RATE, 3);
    const std::vector<float> samples = Render(mixer, controls, 2.0f, [&controls](float t) {
        controls.SetPourRate(t < 1.0f ? SandMixer::FULL_POUR_RATE : 0.0f);
        controls.SetSlidingSpeed(t < 1.0f ? SandMixer::FULL_SLIDING_SPEED : 0.0f);
    });
    const double steady = Rms(samples, At(0.5f), At(1.0f));
    // The first 3 ms, 144 samples at 48000 a second, lie inside the fade-in.
    EXPECT_LT(Rms(samples, 0, At(0.003f)), steady * 0.2);
    const double justAfterStop = Rms(samples, At(1.0f), At(1.01f));
    // The 10 ms after the stop must still carry over half the steady level, which a cut would not,
    // and must not swell beyond it either.
    EXPECT_GT(justAfterStop, steady * 0.5);
    EXPECT_LT(justAfterStop, steady * 1.2);
    EXPECT_EQ(Rms(samples, At(1.9f)), 0.0);
    EXPECT_FALSE(mixer.IsAudible());
}

TEST(SandMixer, MuteFadesOutAndUnmuteFadesBackIn) {
    SoundControls controls;
    controls.SetPourRate(SandMixer::FULL_POUR_RATE);
    SandMixer mixer(RATE, 4);
    // The pour rate stays at full throughout, so the silence and the return come from the mute
    // alone.
    const std::vector<float> samples = Render(
        mixer, controls, 1.5f, [&controls](float t) { controls.SetMuted(t >= 0.5f && t < 1.0f); });
    const double steady = Rms(samples, At(0.3f), At(0.5f));
    // Still sounding in the 5 ms after the mute: it fades and does not cut.
    EXPECT_GT(Rms(samples, At(0.5f), At(0.505f)), steady * 0.3);
    EXPECT_EQ(Rms(samples, At(0.8f), At(1.0f)), 0.0);
    // Only the first 2 ms after unmuting, while the level is still climbing.
    EXPECT_LT(Rms(samples, At(1.0f), At(1.002f)), steady * 0.3);
    // The sound must come back to its old level; the margin allows for noise that differs from
    // window to window.
    EXPECT_NEAR(Rms(samples, At(1.2f)), steady, steady * 0.2);
}

// Whatever the controls do, and however suddenly, no two samples lie further apart than the
// bound, and the mix stays inside full scale.
struct Abrupt {
    const char* Name;
    int SampleRate;
    // Called before each frame with the frame's start time in seconds.
    std::function<void(SoundControls&, float)> Change;
};

const Abrupt ABRUPT[] = {
    {"PourStartsAndStopsAtFull", RATE,
     [](SoundControls& c, float t) {
         // On for 0.2 seconds and off for 0.2, so the level is thrown between its ends every 12
         // frames.
         c.SetPourRate(std::fmod(t, 0.4f) < 0.2f ? 5000.0f : 0.0f);
     }},
    {"SlideStartsAndStopsAtFull", RATE,
     [](SoundControls& c, float t) {
         c.SetSlidingSpeed(std::fmod(t, 0.4f) < 0.2f ? 50000.0f : 0.0f);
     }},
    {"EverythingAtOnceWithLandingFloods", RATE,
     [](SoundControls& c, float) {
         c.SetPourRate(5000.0f);
         c.SetSlidingSpeed(50000.0f);
         // Added again before every frame, so the floods pile onto ticks that may still be
         // sounding.
         c.AddLandings(100000);
     }},
    {"MuteFlickersMidTurn", RATE,
     [](SoundControls& c, float t) {
         c.SetSlidingSpeed(50000.0f);
         c.SetPourRate(1000.0f);
         c.AddLandings(20);
         // The product grows by one every two frames, so the mute lasts about two frames and lifts
         // for two, leaving little time for a fade to finish.
         c.SetMuted(static_cast<int>(t * 30.0f) % 2 == 0);
     }},
    {"EverythingAtCdRate", 44100,
     [](SoundControls& c, float t) {
         c.SetPourRate(std::fmod(t, 0.3f) < 0.15f ? 5000.0f : 0.0f);
         c.SetSlidingSpeed(50000.0f);
         c.AddLandings(40);
     }},
};

class SandMixerSteps : public testing::TestWithParam<Abrupt> {};

TEST_P(SandMixerSteps, StayUnderTheBound) {
    const Abrupt& c = GetParam();
    SoundControls controls;
    SandMixer mixer(c.SampleRate, 7);
    std::vector<float> samples;
    // One frame at the row's own rate: 735 samples at 44100.
    std::vector<float> block(static_cast<size_t>(c.SampleRate / 60));
    // 480 frames, or 8 seconds, enough for many turns of each pattern.
    for (int frame = 0; frame < 60 * 8; ++frame) {
        c.Change(controls, static_cast<float>(frame) / 60.0f);
        mixer.Render(block, controls);
        samples.insert(samples.end(), block.begin(), block.end());
    }
    EXPECT_LE(LargestStep(samples), SandMixer::MAX_SAMPLE_STEP);
    // A NaN fails this comparison too, whereas LargestStep would pass over it.
    EXPECT_TRUE(
        std::all_of(samples.begin(), samples.end(), [](float s) { return std::fabs(s) < 1.0f; }));
    EXPECT_GT(Rms(samples), 0.001); // something was heard
}

INSTANTIATE_TEST_SUITE_P(Changes, SandMixerSteps, testing::ValuesIn(ABRUPT),
                         [](const auto& tested) { return std::string(tested.param.Name); });

TEST(SandMixer, SameSeedAndControlsGiveTheSameSamples) {
    // Builds controls and mixer anew on each call, so two runs share nothing but the seed and the
    // script of changes.
    const auto play = [](uint64_t seed) {
        SoundControls controls;
        SandMixer mixer(RATE, seed);
        return Render(mixer, controls, 0.5f, [&controls](float t) {
            controls.SetPourRate(t * 800.0f);
            controls.AddLandings(3);
        });
    };
    EXPECT_EQ(play(11), play(11));
    // Another seed must change the sound, or the equality above would hold even for a mixer that
    // ignores its seed.
    EXPECT_NE(play(11), play(12));
}

} // namespace
