#pragma once

#include "engine/core/Result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

/// Sound as a WAV file: 16-bit PCM, one channel.
struct WavSound {
    int SampleRate = 0;
    std::vector<float> Samples; // in [-1, 1]
};

/// A sample in [-1, 1] as 16-bit PCM (clamped; a value that is not finite is silence).
int16_t ToPcm16(float sample);

/// The most samples a WAV file's 32-bit sizes can count.
inline constexpr size_t MAX_WAV_SAMPLES = (size_t{0xFFFFFFFF} - 36) / 2;

/// The bytes of a WAV file of 16-bit samples in one channel (the first MAX_WAV_SAMPLES of them).
std::vector<uint8_t> EncodeWav(std::span<const int16_t> samples, int sampleRate);

/// Reads a WAV file of 16-bit PCM in one channel, as EncodeWav writes; anything else is refused
/// with a message that names the file (name) and what is wrong.
Result<WavSound> DecodeWav(std::span<const uint8_t> bytes, std::string_view name);

} // namespace engine
