// The sound of sand as the game mixes it, heard through --audio: a headless run at a fixed delta
// time writes the same WAV file every time, so the loudness of stretches of its frames says what a
// player hears at those moments.

#include "app/Program.h"
#include "engine/audio/SandMixer.h"
#include "engine/audio/WavFile.h"
#include "engine/core/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestFolder.h"

namespace {

using testing_support::TestFolder;

constexpr int FPS = 60;

// Glue off, so every grain stays loose and runs off in the turn; a slow stroke (4 pixels a frame),
// then two fast ones (15 pixels a frame), then End. Window pixels of the 540x960 play screen.
constexpr const char* POUR_AND_TURN = R"(1 key space
20 drag 90 300 450 300 90
130 drag 90 500 450 500 24
180 drag 450 650 90 650 24
240 click End
)";
// Frames of steady pouring, from the spawner's first grains of a stroke to its last.
constexpr int SLOW_STROKE[] = {35, 110};
constexpr int FAST_STROKES[][2] = {{140, 160}, {190, 210}};
constexpr int TURN[] = {240, 330};
constexpr int POUR_AND_TURN_FRAMES = 600;

struct Heard {
    int Code = -1;
    std::string Errors;
    std::vector<uint8_t> Bytes;
    engine::WavSound Sound;

    size_t Sample(int frame) const {
        return std::min(Sound.Samples.size(),
                        static_cast<size_t>(frame) * static_cast<size_t>(Sound.SampleRate) / FPS);
    }

    double Rms(int fromFrame, int toFrame) const {
        double sum = 0.0;
        const size_t from = Sample(fromFrame);
        const size_t to = Sample(toFrame);
        for (size_t i = from; i < to; ++i) {
            sum += static_cast<double>(Sound.Samples[i]) * Sound.Samples[i];
        }
        return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
    }

    float LargestStep() const {
        float largest = 0.0f;
        for (size_t i = 1; i < Sound.Samples.size(); ++i) {
            largest = std::max(largest, std::fabs(Sound.Samples[i] - Sound.Samples[i - 1]));
        }
        return largest;
    }
};

Heard Play(const std::string& script, int frames, const std::string& threads = "2") {
    const TestFolder folder;
    Heard heard;
    EXPECT_TRUE(engine::WriteFile(folder / "play.txt", std::string_view(script)));
    std::ostringstream out;
    std::ostringstream err;
    heard.Code = app::RunProgram(
        {"--headless", "--no-render", "--assets", std::string(SANDPAPER_SOURCE_DIR) + "/assets",
         "--frames", std::to_string(frames), "--dt", "0.016666668", "--threads", threads, "--input",
         (folder / "play.txt").string(), "--audio", (folder / "sand.wav").string()},
        out, err);
    heard.Errors = err.str();
    const auto bytes = engine::ReadFileBytes(folder / "sand.wav");
    EXPECT_TRUE(bytes) << bytes.Error().Message;
    if (bytes) {
        heard.Bytes = *bytes;
        auto sound = engine::DecodeWav(heard.Bytes, "sand.wav");
        EXPECT_TRUE(sound) << sound.Error().Message;
        if (sound) {
            heard.Sound = std::move(*sound);
        }
    }
    return heard;
}

// One run heard by every test of the pour and the turn.
const Heard& PourAndTurn() {
    static const Heard heard = Play(POUR_AND_TURN, POUR_AND_TURN_FRAMES);
    return heard;
}

TEST(SoundOfSand, SilentWhileNothingMoves) {
    const Heard heard = Play("", 120);
    ASSERT_EQ(heard.Code, 0) << heard.Errors;
    // As long as the run's game time, and nothing in it.
    EXPECT_EQ(heard.Sound.Samples.size(), 2u * static_cast<size_t>(heard.Sound.SampleRate));
    EXPECT_TRUE(std::all_of(heard.Sound.Samples.begin(), heard.Sound.Samples.end(),
                            [](float s) { return s == 0.0f; }));
}

TEST(SoundOfSand, SilentBeforeThePourAndAgainOnceTheSandHasRunOff) {
    const Heard& heard = PourAndTurn();
    ASSERT_EQ(heard.Code, 0) << heard.Errors;
    EXPECT_EQ(heard.Rms(0, 20), 0.0);
    EXPECT_EQ(heard.Rms(POUR_AND_TURN_FRAMES - FPS, POUR_AND_TURN_FRAMES), 0.0);
}

TEST(SoundOfSand, LouderTheFasterSandPours) {
    const Heard& heard = PourAndTurn();
    ASSERT_EQ(heard.Code, 0) << heard.Errors;
    const double slow = heard.Rms(SLOW_STROKE[0], SLOW_STROKE[1]);
    EXPECT_GT(slow, 0.003);
    for (const auto& fast : FAST_STROKES) {
        SCOPED_TRACE(fast[0]);
        EXPECT_GT(heard.Rms(fast[0], fast[1]), slow * 1.3);
    }
}

TEST(SoundOfSand, TheTurnIsLouderThanAnyPour) {
    const Heard& heard = PourAndTurn();
    ASSERT_EQ(heard.Code, 0) << heard.Errors;
    const double turn = heard.Rms(TURN[0], TURN[1]);
    double loudestPour = heard.Rms(SLOW_STROKE[0], SLOW_STROKE[1]);
    for (const auto& fast : FAST_STROKES) {
        loudestPour = std::max(loudestPour, heard.Rms(fast[0], fast[1]));
    }
    EXPECT_GT(turn, loudestPour * 1.4);
}

TEST(SoundOfSand, NoSampleJumpsFurtherThanTheBound) {
    const Heard& heard = PourAndTurn();
    ASSERT_EQ(heard.Code, 0) << heard.Errors;
    // One 16-bit step of rounding on top of the mixer's own bound.
    EXPECT_LE(heard.LargestStep(), engine::SandMixer::MAX_SAMPLE_STEP + 2.0f / 32767.0f);
}

// The sound comes from the simulation, which gives the same result on any number of threads.
TEST(SoundOfSand, SameRunSoundsTheSameOnAnyNumberOfThreads) {
    const Heard& heard = PourAndTurn();
    const Heard again = Play(POUR_AND_TURN, POUR_AND_TURN_FRAMES, "5");
    ASSERT_EQ(again.Code, 0) << again.Errors;
    EXPECT_TRUE(heard.Bytes == again.Bytes);
}

} // namespace
