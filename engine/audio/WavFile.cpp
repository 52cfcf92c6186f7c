/*
 * Converts between 16-bit mono samples and the bytes of a WAV file, entirely in memory. EncodeWav
 * writes a fixed 44-byte header and then the samples, while DecodeWav walks the chunks in whatever
 * order they come, needing only the format before the data. The small Put and Get helpers fix the
 * byte order as little-endian, so the result does not depend on the machine. The Get helpers and
 * IsTag check no bounds: DecodeWav proves the range before it calls them.
 */
#include "engine/audio/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace engine {

namespace {

constexpr uint16_t PCM = 1;
constexpr uint16_t BITS = 16;
constexpr size_t HEADER_BYTES = 44;

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The array type admits only four-letter literals; the terminating zero is left out.
void PutTag(std::vector<uint8_t>& out, const char (&tag)[5]) {
    out.insert(out.end(), tag, tag + 4);
}

// Each byte is widened to unsigned before its shift, because a byte of 128 or more shifted by 24
// would overflow a signed int.
uint32_t GetU32(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8
           | static_cast<uint32_t>(bytes[at + 2]) << 16
           | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint16_t GetU16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

bool IsTag(std::span<const uint8_t> bytes, size_t at, const char (&tag)[5]) {
    return std::memcmp(bytes.data() + at, tag, 4) == 0;
}

struct Format {
    uint16_t Encoding = 0;
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint16_t Bits = 0;
};

} // namespace

int16_t ToPcm16(float sample) {
    // The finite test comes first because clamping would let NaN through to lround.
    const float clamped = std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f;
    // Scaling by 32767 keeps both ends symmetric: -1 gives -32767, and 0.5 gives 16383.5, which
    // rounds away from zero to 16384.
    return static_cast<int16_t>(std::lround(clamped * 32767.0f));
}

std::vector<uint8_t> EncodeWav(std::span<const int16_t> samples, int sampleRate) {
    // The cap keeps the sizes below within 32 bits, the 36 header bytes counted by the RIFF size
    // included.
    samples = samples.first(std::min(samples.size(), MAX_WAV_SAMPLES));
    const auto dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    std::vector<uint8_t> out;
    out.reserve(HEADER_BYTES + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and length field: three samples make 6 data bytes, a
    // size of 42 and a file of 50 bytes.
    PutU32(out, static_cast<uint32_t>(HEADER_BYTES - 8) + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, PCM);
    PutU16(out, 1);
    PutU32(out, static_cast<uint32_t>(sampleRate));
    PutU32(out, static_cast<uint32_t>(sampleRate) * BITS / 8);
    PutU16(out, BITS / 8);
    PutU16(out, BITS);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (const int16_t sample : samples) {
        PutU16(out, static_cast<uint16_t>(sample));
    }
    return out;
}

Result<WavSound> DecodeWav(std::span<const uint8_t> bytes, std::string_view name) {
    if (bytes.size() < 12 || !IsTag(bytes, 0, "RIFF") || !IsTag(bytes, 8, "WAVE")) {
        return Error("{}: not a WAV file (no RIFF/WAVE header)", name);
    }
    std::optional<Format> format;
    // Chunks follow the header, each a tag, a length and the bytes (padded to an even length).
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t length = GetU32(bytes, at + 4);
        const size_t body = at + 8;
        // Compared by subtraction, which cannot wrap since the loop condition keeps body within
        // the file.
        if (length > bytes.size() - body) {
            return Error("{}: chunk at byte {} runs past the end of the file", name, at);
        }
        if (IsTag(bytes, at, "fmt ")) {
            if (length < 16) {
                return Error("{}: format chunk is {} bytes, needs 16", name, length);
            }
            // Bytes 8 to 13 of the chunk, the byte rate and block size, are not read or checked.
            format = Format{GetU16(bytes, body), GetU16(bytes, body + 2), GetU32(bytes, body + 4),
                            GetU16(bytes, body + 14)};
        } else if (IsTag(bytes, at, "data")) {
            if (!format) {
                return Error("{}: sound data comes before its format", name);
            }
            if (format->Encoding != PCM || format->Bits != BITS || format->Channels != 1) {
                return Error("{}: sound is encoding {}, {} bits, {} channels; only 16-bit PCM "
                             "in one channel is read",
                             name, format->Encoding, format->Bits, format->Channels);
            }
            // The upper bound also makes the cast to int lossless.
            if (format->SampleRate == 0 || format->SampleRate > 768000) {
                return Error("{}: sample rate {} is out of range", name, format->SampleRate);
            }
            WavSound sound;
            sound.SampleRate = static_cast<int>(format->SampleRate);
            sound.Samples.reserve(length / 2);
            // An odd last byte is dropped: a length of 5 gives two samples.
            for (size_t i = 0; i + 1 < length; i += 2) {
                const auto value = static_cast<int16_t>(GetU16(bytes, body + i));
                sound.Samples.push_back(static_cast<float>(value) / 32767.0f);
            }
            return sound;
        }
        // A chunk of 5 bytes with its body at 20 puts the next one at 26.
        at = body + length + (length & 1);
    }
    return Error("{}: no sound data chunk", name);
}

} // namespace engine
