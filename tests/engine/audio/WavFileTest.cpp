/*
 * Encodes samples to WAV bytes in memory and decodes them again, then checks that damaged bytes
 * are refused with an exact message. The refusals share one valid file from Sample; each table row
 * spoils a copy of it at fixed byte offsets, so the rows depend on the layout EncodeWav writes.
 */
#include "engine/audio/WavFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Six samples of two bytes behind a 44-byte header: 56 bytes in all, with the data chunk starting
// at byte 36.
std::vector<uint8_t> Sample() {
    const int16_t samples[] = {0, 16384, -16384, 32767, -32767, 1};
    return engine::EncodeWav(samples, 48000);
}

TEST(WavFile, ReadsBackWhatItWrote) {
    const float written[] = {0.0f, 0.5f, -0.25f, 1.0f, -1.0f, 2.0f, -7.0f};
    std::vector<int16_t> pcm;
    for (const float sample : written) {
        pcm.push_back(engine::ToPcm16(sample));
    }
    const std::vector<uint8_t> bytes = engine::EncodeWav(pcm, 44100);
    // Seven samples make 58 bytes.
    EXPECT_EQ(bytes.size(), 44u + 2u * pcm.size());
    const auto read = engine::DecodeWav(bytes, "round.wav");
    ASSERT_TRUE(read) << read.Error().Message;
    EXPECT_EQ(read->SampleRate, 44100);
    const float expected[] = {0.0f, 0.5f, -0.25f, 1.0f, -1.0f, 1.0f, -1.0f}; // clamped
    ASSERT_EQ(read->Samples.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        // Allows one step of 16-bit rounding.
        EXPECT_NEAR(read->Samples[i], expected[i], 1.0f / 32767.0f) << i;
    }
}

// Unlike finite values beyond full scale, which are clamped, NaN and infinity become 0, so a
// broken sample does not turn into a loud one.
TEST(WavFile, SilenceForWhatIsNotANumber) {
    EXPECT_EQ(engine::ToPcm16(std::nanf("")), 0);
    EXPECT_EQ(engine::ToPcm16(INFINITY), 0);
}

struct BadWav {
    const char* Name;
    // Edits the bytes of a valid file in place, and may shorten them.
    std::function<void(std::vector<uint8_t>&)> Spoil;
    const char* Message;
};

// Writes the low byte first, as WAV stores its numbers: 2 becomes 02 00. Both bytes must already
// exist, since nothing is grown or checked.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Each row breaks one thing, so its message can have one cause. Renaming a chunk to "junk" hides
// it from the decoder: done at byte 12 the format goes missing, at byte 36 the data. DataCutShort
// leaves 53 bytes while the chunk still claims 12 from byte 44.
const BadWav BAD_WAVS[] = {
    {"NotRiff", [](auto& b) { std::memcpy(b.data(), "RIFX", 4); },
     "bad.wav: not a WAV file (no RIFF/WAVE header)"},
    {"TooShort", [](auto& b) { b.resize(10); }, "bad.wav: not a WAV file (no RIFF/WAVE header)"},
    {"DataCutShort", [](auto& b) { b.resize(b.size() - 3); },
     "bad.wav: chunk at byte 36 runs past the end of the file"},
    {"Stereo", [](auto& b) { Put16(b, 22, 2); },
     "bad.wav: sound is encoding 1, 16 bits, 2 channels; only 16-bit PCM in one channel is read"},
    {"EightBits", [](auto& b) { Put16(b, 34, 8); },
     "bad.wav: sound is encoding 1, 8 bits, 1 channels; only 16-bit PCM in one channel is read"},
    {"FloatEncoding", [](auto& b) { Put16(b, 20, 3); },
     "bad.wav: sound is encoding 3, 16 bits, 1 channels; only 16-bit PCM in one channel is read"},
    {"DataBeforeFormat", [](auto& b) { std::memcpy(b.data() + 12, "junk", 4); },
     "bad.wav: sound data comes before its format"},
    {"NoData", [](auto& b) { std::memcpy(b.data() + 36, "junk", 4); },
     "bad.wav: no sound data chunk"},
    {"ZeroRate", [](auto& b) { std::memset(b.data() + 24, 0, 4); },
     "bad.wav: sample rate 0 is out of range"},
};

class WavFileRefuses : public testing::TestWithParam<BadWav> {};

TEST_P(WavFileRefuses, NamingTheFileAndTheFault) {
    std::vector<uint8_t> bytes = Sample();
    GetParam().Spoil(bytes);
    const auto read = engine::DecodeWav(bytes, "bad.wav");
    ASSERT_FALSE(read);
    // Compares the whole message, so rewording it in the decoder means changing the table too.
    EXPECT_EQ(read.Error().Message, GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Table, WavFileRefuses, testing::ValuesIn(BAD_WAVS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

} // namespace
