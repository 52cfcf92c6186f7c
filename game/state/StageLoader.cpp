#include "game/state/StageLoader.h"

#include "engine/core/Excerpt.h"
#include "engine/core/Files.h"
#include "engine/scene/Asset.h"
#include "game/state/GlueMaskPng.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace game {

namespace {

using velmora::Error;
using velmora::Result;
using Json = nlohmann::json;

constexpr const char* LIST_FILE = "stages.json";
// The largest stage, list or mask file read: a file in the folder cannot make the game read
// without bound (a stage file is a few hundred bytes, a 4096x4096 mask compresses far below this).
constexpr uintmax_t MAX_JSON_BYTES = uintmax_t{1} << 20;
constexpr uintmax_t MAX_MASK_BYTES = uintmax_t{16} << 20;
// A stage file nests three deep ({"Colors": [[...]]}). A file nested a hundred thousand deep fits
// under the size cap and would overflow the stack of anything that walks it recursively.
constexpr int MAX_JSON_DEPTH = 16;

// What a stage file says, before any asset exists.
struct StageDescription {
    std::string Name;
    int Width = 0;
    int Height = 0;
    std::vector<glm::vec4> Colors;
    std::vector<uint8_t> Mask;
};

// A stage or mask file must sit in the stages folder itself: a name from a file can never reach
// another folder. It is at most as long as a file name can be and holds no control characters,
// so the messages that name it stay short and plain.
bool IsPlainFileName(const std::string& name) {
    constexpr size_t LONGEST_FILE_NAME = 255;
    const bool plainCharacters = std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\';
    });
    return plainCharacters && !name.empty() && name.size() <= LONGEST_FILE_NAME && name != "."
           && name != "..";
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

// How deeply the text's lists and objects nest, counted up to `limit + 1` at most: brackets inside
// strings do not count.
int NestingDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size() && deepest <= limit; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// A value from the file as a message shows it: short, and with nothing a terminal would obey.
std::string Describe(const Json& value) {
    return engine::Excerpt(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Result<Json> ReadJson(const std::filesystem::path& folder, const std::string& file) {
    if (Result<void> size = CheckSize(folder / file, MAX_JSON_BYTES); !size) {
        return Error("{}: {}", file, size.Error().Message);
    }
    Result<std::string> text = engine::ReadFileText(folder / file);
    if (!text) {
        return Error("{}: {}", file, text.Error().Message);
    }
    if (NestingDepth(*text, MAX_JSON_DEPTH) > MAX_JSON_DEPTH) {
        return Error("{}: lists and objects are nested deeper than {} levels", file,
                     MAX_JSON_DEPTH);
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
    // Read with the number's own sign: a large unsigned one is not negative.
    const bool inRange =
        it->is_number_unsigned()
            ? it->get<uint64_t>() >= 1 && it->get<uint64_t>() <= StageLoader::MAX_CELLS_PER_SIDE
            : it->get<int64_t>() >= 1 && it->get<int64_t>() <= StageLoader::MAX_CELLS_PER_SIDE;
    if (!inRange) {
        return Error("{}: field '{}' must be in [1, {}], got {}", file, field,
                     StageLoader::MAX_CELLS_PER_SIDE, Describe(*it));
    }
    return static_cast<int>(it->get<int64_t>());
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
                         Describe(color));
        }
        glm::vec4 rgba(0.0f);
        for (int channel = 0; channel < 4; ++channel) {
            const Json& value = color[static_cast<size_t>(channel)];
            if (!value.is_number() || value.get<double>() < 0.0 || value.get<double>() > 1.0) {
                return Error("{}: field 'Colors' entry {} channel {} must be a number from 0 to "
                             "1, got {}",
                             file, i, channel, Describe(value));
            }
            rgba[channel] = value.get<float>();
        }
        colors.push_back(rgba);
    }
    return colors;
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
    Result<std::vector<uint8_t>> mask = DecodeGlueMask(*bytes, width, height, maskFile);
    if (!mask) {
        return Error("{}: field 'mask': {}", file, mask.Error().Message);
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
                         LIST_FILE, files.size(), Describe(entry));
        }
        const std::string file = entry.get<std::string>();
        if (!seen.insert(file).second) {
            return Error("{}: field 'stages' lists '{}' twice", LIST_FILE, engine::Excerpt(file));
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
                         engine::Excerpt(stage->Name));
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

} // namespace game
