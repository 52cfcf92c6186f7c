#include "game/state/StageLoader.h"

#include "engine/core/Files.h"
#include "engine/scene/Asset.h"

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using velmora::Error;
using velmora::Result;
using Json = nlohmann::json;

constexpr const char* LIST_FILE = "stages.json";
// The largest stage, list or mask file read: a file in the folder cannot make the game read
// without bound (a stage file is a few hundred bytes, a 4096x4096 mask compresses far below this).
constexpr uintmax_t MAX_JSON_BYTES = uintmax_t{1} << 20;
constexpr uintmax_t MAX_MASK_BYTES = uintmax_t{16} << 20;

// What a stage file says, before any asset exists.
struct StageDescription {
    std::string Name;
    int Width = 0;
    int Height = 0;
    std::vector<glm::vec4> Colors;
    std::vector<uint8_t> Mask;
};

// A stage or mask file must sit in the stages folder itself: a name from a file can never reach
// another folder.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
           && name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Refuses what is not a plain file of at most maxBytes before a byte of it is read (a missing
// file is left to the read, which says so).
Result<void> CheckSize(const std::filesystem::path& path, uintmax_t maxBytes) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return velmora::Ok();
    }
    if (!std::filesystem::is_regular_file(path, error)) {
        return Error("'{}' is not a plain file", path.filename().string());
    }
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > maxBytes) {
        return Error("'{}' is larger than {} bytes", path.filename().string(), maxBytes);
    }
    return velmora::Ok();
}

Result<Json> ReadJson(const std::filesystem::path& folder, const std::string& file) {
    if (Result<void> size = CheckSize(folder / file, MAX_JSON_BYTES); !size) {
        return Error("{}: {}", file, size.Error().Message);
    }
    Result<std::string> text = engine::ReadFileText(folder / file);
    if (!text) {
        return Error("{}: {}", file, text.Error().Message);
    }
    Json json;
    try {
        json = Json::parse(*text);
    } catch (const Json::exception& error) {
        // Not only syntax: a number too large for any type is refused by the parser too.
        return Error("{}: not valid JSON: {}", file, error.what());
    }
    if (!json.is_object()) {
        return Error("{}: not valid JSON: expected an object {{...}} at the top", file);
    }
    return json;
}

Result<int> ReadCellCount(const Json& stage, const std::string& file, const char* field) {
    const auto it = stage.find(field);
    if (it == stage.end() || !it->is_number_integer()) {
        return Error("{}: field '{}' is missing or not a whole number", file, field);
    }
    const int64_t value = it->get<int64_t>();
    if (value < 1 || value > StageLoader::MAX_CELLS_PER_SIDE) {
        return Error("{}: field '{}' must be in [1, {}], got {}", file, field,
                     StageLoader::MAX_CELLS_PER_SIDE, value);
    }
    return static_cast<int>(value);
}

Result<std::vector<glm::vec4>> ReadColors(const Json& stage, const std::string& file) {
    const auto it = stage.find("Colors");
    if (it == stage.end() || !it->is_array()) {
        return Error("{}: field 'Colors' is missing or not a list of colours", file);
    }
    if (it->size() != DataAsset::COLOR_COUNT) {
        return Error("{}: field 'Colors' must hold {} colours, got {}", file,
                     DataAsset::COLOR_COUNT, it->size());
    }
    std::vector<glm::vec4> colors;
    for (size_t i = 0; i < it->size(); ++i) {
        const Json& color = (*it)[i];
        if (!color.is_array() || color.size() != 4) {
            return Error("{}: field 'Colors' entry {} must be [r, g, b, a], got {}", file, i,
                         color.dump());
        }
        glm::vec4 rgba(0.0f);
        for (int channel = 0; channel < 4; ++channel) {
            const Json& value = color[static_cast<size_t>(channel)];
            if (!value.is_number() || value.get<double>() < 0.0 || value.get<double>() > 1.0) {
                return Error("{}: field 'Colors' entry {} channel {} must be a number from 0 to "
                             "1, got {}",
                             file, i, channel, value.dump());
            }
            rgba[channel] = value.get<float>();
        }
        colors.push_back(rgba);
    }
    return colors;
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

uint32_t ReadBigEndian(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8
           | uint32_t{bytes[3]};
}

// The PNG decoder grows its buffer for as long as the compressed data goes on, so a small file
// could inflate to gigabytes. Inflate once into a buffer of the most the header's pixels can need
// (rows with their filter bytes, interlaced passes included), and refuse a file that needs more.
bool InflatesWithinItsSize(const std::vector<uint8_t>& png, int width, int height) {
    constexpr size_t SIGNATURE = 8;
    constexpr size_t HEADER_END = SIGNATURE + 8 + 13; // length, type, then IHDR's 13 bytes
    if (png.size() < HEADER_END) {
        return false;
    }
    const uint8_t depth = png[SIGNATURE + 8 + 8];
    const uint8_t colour = png[SIGNATURE + 8 + 9];
    const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const uint64_t rowBytes =
        (uint64_t{static_cast<uint32_t>(width)} * channels * depth + 7) / 8 + 1;
    // Interlacing adds at most two bytes (a filter byte, a partial byte) per row of each pass.
    const uint64_t most =
        rowBytes * static_cast<uint32_t>(height) + uint64_t{4} * static_cast<uint32_t>(height) + 64;
    std::vector<char> compressed;
    for (size_t at = SIGNATURE; at + 12 <= png.size();) {
        const uint32_t length = ReadBigEndian(&png[at]);
        if (length > png.size() - at - 12) {
            return false;
        }
        if (std::equal(&png[at + 4], &png[at + 8], "IDAT")) {
            compressed.insert(compressed.end(), &png[at + 8], &png[at + 8] + length);
        }
        at += 12 + static_cast<size_t>(length);
    }
    std::vector<char> inflated(static_cast<size_t>(most));
    return stbi_zlib_decode_buffer(inflated.data(), static_cast<int>(inflated.size()),
                                   compressed.data(), static_cast<int>(compressed.size()))
           >= 0;
}

Result<std::vector<uint8_t>> ReadMask(const std::filesystem::path& folder, const Json& stage,
                                      const std::string& file, int width, int height) {
    const auto it = stage.find("mask");
    if (it == stage.end() || !it->is_string() || !IsPlainFileName(it->get<std::string>())) {
        return Error("{}: field 'mask' must be the name of a PNG file in the stages folder", file);
    }
    const std::string maskFile = it->get<std::string>();
    if (Result<void> size = CheckSize(folder / maskFile, MAX_MASK_BYTES); !size) {
        return Error("{}: field 'mask': {}", file, size.Error().Message);
    }
    Result<std::vector<uint8_t>> bytes = engine::ReadFileBytes(folder / maskFile);
    if (!bytes) {
        return Error("{}: field 'mask': {}", file, bytes.Error().Message);
    }
    constexpr uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto size = static_cast<int>(bytes->size());
    int pngWidth = 0;
    int pngHeight = 0;
    int channels = 0;
    if (bytes->size() < sizeof PNG_SIGNATURE
        || !std::equal(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE), bytes->begin())
        || stbi_info_from_memory(bytes->data(), size, &pngWidth, &pngHeight, &channels) == 0) {
        return Error("{}: field 'mask': '{}' is not a readable PNG image", file, maskFile);
    }
    // Checked before decoding, so a huge header cannot make us allocate.
    if (pngWidth != width || pngHeight != height) {
        return Error("{}: field 'mask': '{}' is {}x{} pixels, but 'Width' x 'Height' is {}x{}",
                     file, maskFile, pngWidth, pngHeight, width, height);
    }
    if (!InflatesWithinItsSize(*bytes, width, height)) {
        return Error("{}: field 'mask': '{}' holds more image data than its {}x{} pixels need",
                     file, maskFile, width, height);
    }
    const std::unique_ptr<uint8_t, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(bytes->data(), size, &pngWidth, &pngHeight, &channels, 0),
        &stbi_image_free);
    if (!pixels) {
        return Error("{}: field 'mask': '{}' is not a readable PNG image ({})", file, maskFile,
                     stbi_failure_reason());
    }
    // The image reads upright: its top row is the paper's far edge, cell row Height - 1.
    std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
        const int z = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel =
                pixels.get()
                + (static_cast<size_t>(row) * width + x) * static_cast<size_t>(channels);
            mask[static_cast<size_t>(x) + static_cast<size_t>(z) * width] =
                IsGluedPixel(pixel, channels) ? 1 : 0;
        }
    }
    return mask;
}

Result<StageDescription> ReadStage(const std::filesystem::path& folder, const std::string& file) {
    Result<Json> stage = ReadJson(folder, file);
    if (!stage) {
        return stage.Error();
    }
    StageDescription description;
    const auto name = stage->find("name");
    if (name == stage->end() || !name->is_string() || name->get<std::string>().empty()) {
        return Error("{}: field 'name' is missing or not a non-empty text", file);
    }
    description.Name = name->get<std::string>();
    Result<int> width = ReadCellCount(*stage, file, "Width");
    if (!width) {
        return width.Error();
    }
    Result<int> height = ReadCellCount(*stage, file, "Height");
    if (!height) {
        return height.Error();
    }
    description.Width = *width;
    description.Height = *height;
    Result<std::vector<glm::vec4>> colors = ReadColors(*stage, file);
    if (!colors) {
        return colors.Error();
    }
    description.Colors = std::move(*colors);
    Result<std::vector<uint8_t>> mask = ReadMask(folder, *stage, file, *width, *height);
    if (!mask) {
        return mask.Error();
    }
    description.Mask = std::move(*mask);
    return description;
}

Result<std::vector<std::string>> ReadStageList(const std::filesystem::path& folder) {
    Result<Json> list = ReadJson(folder, LIST_FILE);
    if (!list) {
        return list.Error();
    }
    const auto stages = list->find("stages");
    if (stages == list->end() || !stages->is_array()) {
        return Error("{}: field 'stages' must be a list of stage file names", LIST_FILE);
    }
    if (stages->empty()) {
        return Error("{}: field 'stages' lists no stage; at least one is needed", LIST_FILE);
    }
    std::vector<std::string> files;
    std::set<std::string> seen;
    for (const Json& entry : *stages) {
        if (!entry.is_string() || !IsPlainFileName(entry.get<std::string>())) {
            return Error("{}: field 'stages' entry {} must be the name of a file in the stages "
                         "folder, got {}",
                         LIST_FILE, files.size(), entry.dump());
        }
        const std::string file = entry.get<std::string>();
        if (!seen.insert(file).second) {
            return Error("{}: field 'stages' lists '{}' twice", LIST_FILE, file);
        }
        files.push_back(file);
    }
    return files;
}

} // namespace

Result<StagesAsset*> StageLoader::Load(const std::filesystem::path& folder) {
    Result<std::vector<std::string>> files = ReadStageList(folder);
    if (!files) {
        return files.Error();
    }
    std::vector<StageDescription> descriptions;
    std::set<std::string> names;
    for (const std::string& file : *files) {
        Result<StageDescription> stage = ReadStage(folder, file);
        if (!stage) {
            return stage.Error();
        }
        if (!names.insert(stage->Name).second) {
            return Error("{}: field 'name': another stage is already named '{}'", file,
                         stage->Name);
        }
        descriptions.push_back(std::move(*stage));
    }
    // Everything checked: only now do assets come into being.
    engine::AssetStore& assets = engine::AssetStore::Get();
    StagesAsset& list = assets.Create<StagesAsset>();
    list.Name = "Stages";
    for (StageDescription& description : descriptions) {
        DataAsset& stage = assets.Create<DataAsset>();
        stage.Name = std::move(description.Name);
        stage.Width = description.Width;
        stage.Height = description.Height;
        stage.Colors = std::move(description.Colors);
        stage.Data = std::move(description.Mask);
        list.Stages.push_back(&stage);
    }
    return &list;
}
