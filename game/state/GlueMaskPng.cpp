#include "game/state/GlueMaskPng.h"

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace game {

namespace {

using velmora::Error;
using velmora::Result;

constexpr uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t HEADER_END = sizeof SIGNATURE + 8 + 13; // length, type, then IHDR's 13 bytes
constexpr uint8_t INDEXED = 3;                           // IHDR colour type of a palette image

struct Chunk {
    std::array<char, 4> Type{};
    size_t Data = 0; // offset of its data in the file
    uint32_t Length = 0;

    bool Is(const char* type) const { return std::memcmp(Type.data(), type, 4) == 0; }
};

uint32_t ReadBigEndian(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8
           | uint32_t{bytes[3]};
}

void WriteBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// The CRC every PNG chunk ends with (ISO 3309, as zlib computes it).
uint32_t Crc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Every chunk after the signature, or why the file is cut short. A truncated file would
// otherwise reach the decoder, which reads zeros where the bytes ran out.
Result<std::vector<Chunk>> SplitChunks(std::span<const uint8_t> png, std::string_view name) {
    std::vector<Chunk> chunks;
    for (size_t at = sizeof SIGNATURE; at < png.size();) {
        if (png.size() - at < 12 || ReadBigEndian(&png[at]) > png.size() - at - 12) {
            return Error("'{}' is cut short: its chunk at byte {} runs past the end of the file",
                         name, at);
        }
        Chunk chunk;
        std::memcpy(chunk.Type.data(), &png[at + 4], 4);
        chunk.Length = ReadBigEndian(&png[at]);
        chunk.Data = at + 8;
        chunks.push_back(chunk);
        at += 12 + size_t{chunk.Length};
        if (chunk.Is("IEND")) {
            return chunks;
        }
    }
    return Error("'{}' is cut short: it ends before its closing IEND chunk", name);
}

// The PNG decoder grows its buffer for as long as the compressed data goes on, so a small file
// could inflate to gigabytes. Inflate once into a buffer of the most the header's pixels can need
// (rows with their filter bytes, interlaced passes included), and refuse a file that needs more.
Result<void> CheckInflatedSize(std::span<const uint8_t> png, const std::vector<Chunk>& chunks,
                               int width, int height, std::string_view name) {
    const uint8_t depth = png[chunks.front().Data + 8];
    const uint8_t colour = png[chunks.front().Data + 9];
    const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const uint64_t rowBytes =
        (uint64_t{static_cast<uint32_t>(width)} * channels * depth + 7) / 8 + 1;
    // Interlacing adds at most two bytes (a filter byte, a partial byte) per row of each pass.
    const uint64_t most =
        rowBytes * static_cast<uint32_t>(height) + uint64_t{4} * static_cast<uint32_t>(height) + 64;
    std::vector<char> compressed;
    for (const Chunk& chunk : chunks) {
        if (chunk.Is("IDAT")) {
            compressed.insert(compressed.end(), &png[chunk.Data], &png[chunk.Data] + chunk.Length);
        }
    }
    std::vector<char> inflated(static_cast<size_t>(most));
    if (stbi_zlib_decode_buffer(inflated.data(), static_cast<int>(inflated.size()),
                                compressed.data(), static_cast<int>(compressed.size()))
        >= 0) {
        return velmora::Ok();
    }
    const char* reason = stbi_failure_reason();
    if (reason != nullptr && std::string_view(reason) == "output buffer limit") {
        return Error("'{}' holds more image data than its {}x{} pixels need", name, width, height);
    }
    return Error("'{}' is not a readable PNG image (its image data is damaged: {})", name,
                 reason != nullptr ? reason : "unknown");
}

// Glued where the pixel's luminance (Rec. 709 weights, times alpha) is at least one half.
bool IsGluedPixel(const uint8_t* pixel, int channels) {
    int64_t luminance = 0; // weights sum to 10000
    int64_t alpha = 255;
    if (channels <= 2) {
        luminance = int64_t{pixel[0]} * 10000;
        alpha = channels == 2 ? pixel[1] : 255;
    } else {
        luminance = int64_t{pixel[0]} * 2126 + int64_t{pixel[1]} * 7152 + int64_t{pixel[2]} * 722;
        alpha = channels == 4 ? pixel[3] : 255;
    }
    return 2 * luminance * alpha >= int64_t{255} * 255 * 10000;
}

using Pixels = std::unique_ptr<uint8_t, decltype(&stbi_image_free)>;

Result<Pixels> Decode(std::span<const uint8_t> png, int wantedChannels, int& channels,
                      std::string_view name) {
    int width = 0;
    int height = 0;
    Pixels pixels(stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height,
                                        &channels, wantedChannels),
                  &stbi_image_free);
    if (!pixels) {
        return Error("'{}' is not a readable PNG image ({})", name, stbi_failure_reason());
    }
    return pixels;
}

// The image reads upright: its top row is the paper's far edge, cell row height - 1.
template <class GluedAt>
std::vector<uint8_t> CellsOf(int width, int height, GluedAt gluedAt) {
    std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
        const int z = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const size_t pixel = static_cast<size_t>(row) * static_cast<size_t>(width) + x;
            mask[static_cast<size_t>(x) + static_cast<size_t>(z) * width] = gluedAt(pixel) ? 1 : 0;
        }
    }
    return mask;
}

// A palette image's own palette and transparency, as the decoder would read them.
struct Palette {
    std::vector<std::array<uint8_t, 4>> Colors;
};

Result<Palette> ReadPalette(std::span<const uint8_t> png, const std::vector<Chunk>& chunks,
                            std::string_view name) {
    const Chunk* plte = nullptr;
    const Chunk* trns = nullptr;
    bool imageDataSeen = false;
    for (const Chunk& chunk : chunks) {
        imageDataSeen = imageDataSeen || chunk.Is("IDAT");
        const bool isPalette = chunk.Is("PLTE");
        if ((isPalette && plte != nullptr) || (chunk.Is("tRNS") && trns != nullptr)) {
            return Error("'{}' holds more than one {} chunk", name, isPalette ? "PLTE" : "tRNS");
        }
        if ((isPalette || chunk.Is("tRNS")) && imageDataSeen) {
            return Error("'{}' has a {} chunk after its image data", name,
                         isPalette ? "PLTE" : "tRNS");
        }
        if (isPalette) {
            plte = &chunk;
        } else if (chunk.Is("tRNS")) {
            trns = &chunk;
        }
    }
    if (plte == nullptr || plte->Length == 0 || plte->Length % 3 != 0 || plte->Length > 256 * 3) {
        return Error("'{}' is not a readable PNG image (its palette is missing or malformed)",
                     name);
    }
    Palette palette;
    for (uint32_t i = 0; i < plte->Length / 3; ++i) {
        const uint8_t* rgb = &png[plte->Data + size_t{i} * 3];
        palette.Colors.push_back({rgb[0], rgb[1], rgb[2], 255});
    }
    if (trns != nullptr) {
        if (trns->Length > palette.Colors.size()) {
            return Error("'{}' is not a readable PNG image (its transparency has {} entries for "
                         "{} colours)",
                         name, trns->Length, palette.Colors.size());
        }
        for (uint32_t i = 0; i < trns->Length; ++i) {
            palette.Colors[i][3] = png[trns->Data + i];
        }
    }
    return palette;
}

// The same file with a palette of 256 greys, entry i being (i, i, i), and no transparency: each
// decoded grey is the pixel's palette index. The decoder fills entries past a palette's end
// with whatever its stack held, so the indices are checked here instead.
std::vector<uint8_t> WithIndexPalette(std::span<const uint8_t> png,
                                      const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> out(png.begin(), png.begin() + sizeof SIGNATURE);
    for (const Chunk& chunk : chunks) {
        if (chunk.Is("tRNS")) {
            continue;
        }
        const size_t start = chunk.Data - 8;
        if (!chunk.Is("PLTE")) {
            out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(start),
                       png.begin() + static_cast<std::ptrdiff_t>(chunk.Data + chunk.Length + 4));
            continue;
        }
        std::vector<uint8_t> body = {'P', 'L', 'T', 'E'};
        for (int i = 0; i < 256; ++i) {
            body.insert(body.end(), 3, static_cast<uint8_t>(i));
        }
        WriteBigEndian(out, static_cast<uint32_t>(body.size() - 4));
        out.insert(out.end(), body.begin(), body.end());
        WriteBigEndian(out, Crc32(body));
    }
    return out;
}

Result<std::vector<uint8_t>> DecodeIndexed(std::span<const uint8_t> png,
                                           const std::vector<Chunk>& chunks, int width, int height,
                                           std::string_view name) {
    Result<Palette> palette = ReadPalette(png, chunks, name);
    if (!palette) {
        return palette.Error();
    }
    const std::vector<uint8_t> indexed = WithIndexPalette(png, chunks);
    int channels = 0;
    Result<Pixels> indices = Decode(indexed, 1, channels, name);
    if (!indices) {
        return indices.Error();
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const uint8_t* index = indices->get();
    const auto highest = *std::max_element(index, index + count);
    if (highest >= palette->Colors.size()) {
        return Error("'{}' uses palette entry {}, but its palette holds {} colours", name, highest,
                     palette->Colors.size());
    }
    return CellsOf(width, height, [&](size_t pixel) {
        return IsGluedPixel(palette->Colors[index[pixel]].data(), 4);
    });
}

} // namespace

Result<std::vector<uint8_t>> DecodeGlueMask(std::span<const uint8_t> png, int width, int height,
                                            std::string_view name) {
    const auto size = static_cast<int>(std::min<size_t>(png.size(), INT32_MAX));
    int pngWidth = 0;
    int pngHeight = 0;
    int channels = 0;
    if (png.size() < HEADER_END
        || !std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), png.begin())
        || stbi_info_from_memory(png.data(), size, &pngWidth, &pngHeight, &channels) == 0) {
        return Error("'{}' is not a readable PNG image", name);
    }
    // Checked before decoding, so a huge header cannot make us allocate.
    if (pngWidth != width || pngHeight != height) {
        return Error("'{}' is {}x{} pixels, but 'Width' x 'Height' is {}x{}", name, pngWidth,
                     pngHeight, width, height);
    }
    Result<std::vector<Chunk>> chunks = SplitChunks(png, name);
    if (!chunks) {
        return chunks.Error();
    }
    // The buffer below is sized from the header's depth and colour type: they must be the real
    // ones, read from a header chunk that comes first.
    const Chunk& header = chunks->front();
    const uint8_t depth = header.Length == 13 ? png[header.Data + 8] : 0;
    const uint8_t colour = header.Length == 13 ? png[header.Data + 9] : 0;
    constexpr uint8_t DEPTHS[] = {1, 2, 4, 8, 16};
    constexpr uint8_t COLOUR_TYPES[] = {0, 2, INDEXED, 4, 6};
    if (!header.Is("IHDR")
        || std::find(std::begin(DEPTHS), std::end(DEPTHS), depth) == std::end(DEPTHS)
        || std::find(std::begin(COLOUR_TYPES), std::end(COLOUR_TYPES), colour)
               == std::end(COLOUR_TYPES)) {
        return Error("'{}' is not a readable PNG image", name);
    }
    if (Result<void> fits = CheckInflatedSize(png, *chunks, width, height, name); !fits) {
        return fits.Error();
    }
    if (colour == INDEXED) {
        return DecodeIndexed(png, *chunks, width, height, name);
    }
    Result<Pixels> pixels = Decode(png, 0, channels, name);
    if (!pixels) {
        return pixels.Error();
    }
    const uint8_t* first = pixels->get();
    return CellsOf(width, height, [first, channels](size_t pixel) {
        return IsGluedPixel(first + pixel * static_cast<size_t>(channels), channels);
    });
}

} // namespace game
