/*
 * Drives the stage loader with fuzzed input in one of three places: the stage file, the stage list
 * or the mask image. Each target writes all three files into a shared scratch folder, with the
 * fuzz bytes as one of them and valid or matching content for the others, so that loading gets as
 * far as the bytes under test. It then loads the folder and clears the asset store. Whether the
 * load succeeds does not matter; a crash, a hang or a sanitizer report is what counts.
 */
#include "engine/core/Files.h"
#include "engine/scene/Asset.h"
#include "game/state/StageLoader.h"

#include <stb_image.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/FuzzTargets.h"

using namespace game;

namespace fuzz {

namespace {

// A 4x4 grey PNG: the good mask the stage-file target names.
constexpr uint8_t GOOD_MASK[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00, 0x8c,
    0x9a, 0xc1, 0xa2, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
    0xcf, 0xf0, 0x9f, 0x81, 0x01, 0x95, 0x00, 0x00, 0x53, 0xc0, 0x07, 0xf9, 0x01, 0x65, 0xb4,
    0x3b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Names the file that StageJson and StagePng write their stage to; the two names must stay the
// same.
constexpr std::string_view STAGE_LIST = R"({"stages": ["fuzzed.json"]})";

// A stage file that loads, for the stage-list target.
constexpr std::string_view GOOD_STAGE =
    R"({"name": "Good", "Width": 4, "Height": 4, "Colors": [[1, 0, 0, 1], [0, 1, 0, 1],)"
    R"( [0, 0, 1, 1], [1, 1, 1, 1]], "mask": "mask.png"})";

// One folder per process, made on first use, rewritten by every input and removed when the
// process ends, so a fuzz run leaves nothing in the temporary folder.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string folder =
            (std::filesystem::temp_directory_path() / "sandpaper-fuzz-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, hence the writable string, and creates
        // the folder under that unique name, so parallel fuzz processes do not share files.
        if (::mkdtemp(folder.data()) != nullptr) {
            _path = folder;
        }
    }

    ~ScratchFolder() {
        // The error_code overload reports a failed removal instead of throwing, which inside a
        // destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }

    // A copy would delete the folder in its own destructor while the original still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
};

const std::filesystem::path& Folder() {
    static const ScratchFolder folder;
    return folder.Path();
}

void LoadAndForget() {
    if (auto stages = StageLoader::Load(Folder()); stages) {
        (void)*stages;
    }
    // Runs after a failed load too, so assets from one input neither pile up over a long run nor
    // carry over to the next.
    engine::AssetStore::Get().Clear();
}

} // namespace

int StageJson(const uint8_t* data, size_t size) {
    const std::filesystem::path& folder = Folder();
    (void)engine::WriteFile(folder / "stages.json", STAGE_LIST);
    (void)engine::WriteFile(folder / "mask.png", std::span<const uint8_t>(GOOD_MASK));
    (void)engine::WriteFile(folder / "fuzzed.json", std::span<const uint8_t>(data, size));
    LoadAndForget();
    return 0;
}

int StagesList(const uint8_t* data, size_t size) {
    const std::filesystem::path& folder = Folder();
    (void)engine::WriteFile(folder / "stages.json", std::span<const uint8_t>(data, size));
    (void)engine::WriteFile(folder / "fuzzed.json", GOOD_STAGE);
    (void)engine::WriteFile(folder / "mask.png", std::span<const uint8_t>(GOOD_MASK));
    LoadAndForget();
    return 0;
}

int StagePng(const uint8_t* data, size_t size) {
    const std::filesystem::path& folder = Folder();
    // These stay 1 by 1 when the header cannot be read, so the stage file is still well formed and
    // the loader still gets to see the bytes.
    int width = 1;
    int height = 1;
    int channels = 0;
    // stb_image takes the length as an int, so a larger input skips the header check rather than
    // being cut short by the cast.
    if (size <= static_cast<size_t>(INT32_MAX)) {
        // Sized as the header says (where it says something usable), so decoding is reached.
        int w = 0;
        int h = 0;
        // Reads the header without decoding pixels. A header that says 16 by 8 yields "Width": 16
        // and "Height": 8 in the stage below.
        if (stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels) != 0) {
            width = w;
            height = h;
        }
    }
    const std::string stage = R"({"name": "Fuzzed", "Width": )" + std::to_string(width)
                              + R"(, "Height": )" + std::to_string(height)
                              + R"(, "Colors": [[1, 0, 0, 1], [0, 1, 0, 1], [0, 0, 1, 1],)"
                                R"( [1, 1, 1, 1]], "mask": "mask.png"})";
    (void)engine::WriteFile(folder / "stages.json", STAGE_LIST);
    (void)engine::WriteFile(folder / "fuzzed.json", stage);
    (void)engine::WriteFile(folder / "mask.png", std::span<const uint8_t>(data, size));
    LoadAndForget();
    return 0;
}

} // namespace fuzz
