/*
 * Turns a painted canvas and its stage description into PNG bytes and JSON text, and writes them
 * into a folder. Both image encoders walk the canvas row by row into a tightly packed buffer and
 * hand it to EncodePng, which differs between them only in the channel count. The files of one
 * stage are tied together by art.Id: it forms each file name, the mask entry inside the stage file
 * and the entries of the stage list.
 */
#include "tools/make-stage/StageFiles.h"

#include "engine/core/Files.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include <cmath>

namespace tools {

namespace {

constexpr uint8_t GLUED = 255;
constexpr uint32_t PAPER_WHITE = 0xFAF8F2;

// The PNG writer's output callback; context is the vector that EncodePng passes in. It appends, so
// the result is right whether the bytes arrive in one call or several.
void AppendBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const auto* begin = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
}

engine::Result<std::vector<uint8_t>> EncodePng(int width, int height, int channels,
                                               const std::vector<uint8_t>& pixels) {
    // Masks are big flat areas: the strongest setting keeps them at a few kilobytes. The
    // encoder has no other state, so the same pixels always give the same bytes.
    stbi_write_png_compression_level = 9;
    std::vector<uint8_t> png;
    // The last argument is the distance between rows in bytes. Rows carry no padding, so 100 RGB
    // pixels give 300. A return of 0 means failure.
    if (stbi_write_png_to_func(&AppendBytes, &png, width, height, channels, pixels.data(),
                               width * channels)
        == 0) {
        return engine::Error("cannot encode a {}x{} PNG: out of memory", width, height);
    }
    return png;
}

// Shift 16 picks red, 8 green and 0 blue: 0xFAF8F2 gives 250, 248 and 242.
uint8_t Channel(uint32_t rgb, int shift) {
    return static_cast<uint8_t>((rgb >> shift) & 0xFFU);
}

// One channel as a JSON number from 0 to 1 with at most three decimals.
std::string ChannelText(uint8_t value) {
    // For 128, 128 / 255 * 1000 is about 501.96, which rounds to 502 and prints as 0.502.
    return nlohmann::json(std::round(value / 255.0 * 1000.0) / 1000.0).dump();
}

} // namespace

engine::Result<std::vector<uint8_t>> EncodeMaskPng(const Canvas& canvas) {
    std::vector<uint8_t> pixels;
    // The cast comes first so that the product is computed in size_t rather than int.
    pixels.reserve(static_cast<size_t>(canvas.GetWidth()) * canvas.GetHeight());
    for (int row = 0; row < canvas.GetHeight(); ++row) {
        for (int x = 0; x < canvas.GetWidth(); ++x) {
            pixels.push_back(canvas.At(x, row) == Ink::Paper ? 0 : GLUED);
        }
    }
    return EncodePng(canvas.GetWidth(), canvas.GetHeight(), 1, pixels);
}

engine::Result<std::vector<uint8_t>> EncodePreviewPng(const Canvas& canvas, const StageArt& art) {
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(canvas.GetWidth()) * canvas.GetHeight() * 3);
    for (int row = 0; row < canvas.GetHeight(); ++row) {
        for (int x = 0; x < canvas.GetWidth(); ++x) {
            const Ink ink = canvas.At(x, row);
            // Paper has no entry in Colors, so ink value 1 reads Colors[0]. Colors must therefore
            // have an entry for each ink on the canvas.
            const uint32_t rgb =
                ink == Ink::Paper ? PAPER_WHITE : art.Colors[static_cast<size_t>(ink) - 1];
            pixels.insert(pixels.end(), {Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0)});
        }
    }
    return EncodePng(canvas.GetWidth(), canvas.GetHeight(), 3, pixels);
}

std::string StageJson(const StageArt& art, const Canvas& canvas) {
    std::string colors;
    for (size_t i = 0; i < art.Colors.size(); ++i) {
        const uint32_t rgb = art.Colors[i];
        // JSON allows no comma after the last element, hence the test on i + 1.
        colors += fmt::format("        [{}, {}, {}, 1.0]{}\n", ChannelText(Channel(rgb, 16)),
                              ChannelText(Channel(rgb, 8)), ChannelText(Channel(rgb, 0)),
                              i + 1 < art.Colors.size() ? "," : "");
    }
    // Doubled braces are fmt's escape for literal ones. The name and mask go through the JSON
    // library, which adds the quotes and escapes special characters.
    return fmt::format("{{\n"
                       "    \"name\": {},\n"
                       "    \"Width\": {},\n"
                       "    \"Height\": {},\n"
                       "    \"Colors\": [\n{}    ],\n"
                       "    \"mask\": {}\n"
                       "}}\n",
                       nlohmann::json(art.Name).dump(), canvas.GetWidth(), canvas.GetHeight(),
                       colors, nlohmann::json(fmt::format("{}.png", art.Id)).dump());
}

std::string StageListJson(std::span<const StageArt> stages) {
    nlohmann::json files = nlohmann::json::array();
    for (const StageArt& art : stages) {
        files.push_back(fmt::format("{}.json", art.Id));
    }
    return nlohmann::json{{"stages", files}}.dump(4) + "\n";
}

engine::Result<void> WriteStage(const std::filesystem::path& folder, const StageArt& art,
                                const Canvas& canvas) {
    // The mask is encoded and written before the JSON, so a failure in either step returns before
    // a stage file naming that mask is written.
    const engine::Result<std::vector<uint8_t>> mask = EncodeMaskPng(canvas);
    if (!mask) {
        return mask.Error();
    }
    if (auto written = engine::WriteFile(folder / fmt::format("{}.png", art.Id), *mask); !written) {
        return written;
    }
    return engine::WriteFile(folder / fmt::format("{}.json", art.Id), StageJson(art, canvas));
}

engine::Result<void> WritePreview(const std::filesystem::path& folder, const StageArt& art,
                                  const Canvas& canvas) {
    const engine::Result<std::vector<uint8_t>> preview = EncodePreviewPng(canvas, art);
    if (!preview) {
        return preview.Error();
    }
    return engine::WriteFile(folder / fmt::format("{}-preview.png", art.Id), *preview);
}

} // namespace tools
