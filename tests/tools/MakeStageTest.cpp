#include "engine/core/Files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/TestFolder.h"

namespace {

using Json = nlohmann::json;
using testing_support::TestFolder;

const std::filesystem::path SHIPPED = std::filesystem::path(SANDPAPER_SOURCE_DIR) / "assets/stages";

struct ToolRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs the tool with its output captured in the test's folder.
ToolRun RunMakeStage(const TestFolder& folder, const std::string& arguments) {
    const std::filesystem::path out = folder / "stdout.txt";
    const std::filesystem::path err = folder / "stderr.txt";
    const std::string command = std::string("'") + MAKE_STAGE_PATH + "' " + arguments + " >'"
                                + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = engine::ReadFileText(out).Value();
    run.Err = engine::ReadFileText(err).Value();
    return run;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    auto bytes = engine::ReadFileBytes(path);
    EXPECT_TRUE(bytes) << bytes.Error().Message;
    return bytes ? *bytes : std::vector<uint8_t>{};
}

// Every file a stage list names: the list, each stage file and each stage's mask.
std::vector<std::string> ListedFiles(const std::filesystem::path& folder) {
    std::vector<std::string> files = {"stages.json"};
    const Json list = Json::parse(engine::ReadFileText(folder / "stages.json").Value());
    for (const Json& entry : list.at("stages")) {
        const std::string stage = entry.get<std::string>();
        files.push_back(stage);
        const Json json = Json::parse(engine::ReadFileText(folder / stage).Value());
        files.push_back(json.at("mask").get<std::string>());
    }
    return files;
}

TEST(MakeStage, WritesExactlyTheShippedStages) {
    // The shipped stages are this tool's output: a picture changed in code but not regenerated,
    // or output that differs from run to run, shows here.
    TestFolder folder;
    const ToolRun run = RunMakeStage(folder, "'" + (folder / "stages").string() + "'");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<std::string> written = ListedFiles(folder / "stages");
    EXPECT_EQ(written, ListedFiles(SHIPPED));
    for (const std::string& file : written) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(ReadBytes(folder / "stages" / file) == ReadBytes(SHIPPED / file))
            << "assets/stages is stale: run make-stage assets/stages";
    }
}

TEST(MakeStage, WritesOnePreviewPerStageWhenAsked) {
    TestFolder folder;
    const ToolRun run = RunMakeStage(folder, "--preview '" + (folder / "preview").string() + "' '"
                                                 + (folder / "stages").string() + "'");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const Json list = Json::parse(engine::ReadFileText(folder / "stages" / "stages.json").Value());
    for (const Json& entry : list.at("stages")) {
        const std::string id = std::filesystem::path(entry.get<std::string>()).stem().string();
        SCOPED_TRACE(id);
        int width = 0;
        int height = 0;
        int channels = 0;
        const std::string preview = (folder / "preview" / (id + "-preview.png")).string();
        ASSERT_EQ(stbi_info(preview.c_str(), &width, &height, &channels), 1);
        EXPECT_EQ(channels, 3);
        const Json stage =
            Json::parse(engine::ReadFileText(folder / "stages" / (id + ".json")).Value());
        EXPECT_EQ(width, stage.at("Width").get<int>());
        EXPECT_EQ(height, stage.at("Height").get<int>());
    }
}

struct BadCall {
    const char* Name;
    std::string Arguments; // after the tool's name; {folder} is the test's folder
    int ExitCode;
    std::string FirstLine; // what the author reads first on stderr; {folder} as above
};

std::string Expand(std::string text, const TestFolder& folder) {
    const std::string key = "{folder}";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
        text.replace(at, key.size(), folder.Path().string());
    }
    return text;
}

TEST(MakeStage, RefusesBadCallsWithOneClearLine) {
    const BadCall cases[] = {
        {"OutputUnderAFile", "'{folder}/file.txt/stages'", 1,
         "make-stage: cannot create folder '{folder}/file.txt/stages': Not a directory"},
        {"PreviewUnderAFile", "--preview '{folder}/file.txt/p' '{folder}/stages'", 1,
         "make-stage: cannot create folder '{folder}/file.txt/p': Not a directory"},
        {"NoOutput", "", 2, "make-stage: OUTPUT_DIR is missing"},
        {"PreviewWithoutFolder", "'{folder}/stages' --preview", 2,
         "make-stage: --preview needs a folder"},
        {"UnknownOption", "--colour '{folder}/stages'", 2, "make-stage: unknown option '--colour'"},
        {"TwoOutputs", "a b", 2, "make-stage: one OUTPUT_DIR expected, got 'a' and 'b'"},
    };
    for (const BadCall& c : cases) {
        SCOPED_TRACE(c.Name);
        TestFolder folder;
        ASSERT_TRUE(engine::WriteFile(folder / "file.txt", "not a folder"));
        const ToolRun run = RunMakeStage(folder, Expand(c.Arguments, folder));
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')), Expand(c.FirstLine, folder));
        EXPECT_FALSE(std::filesystem::exists(folder / "stages" / "stages.json"));
    }
}

TEST(MakeStage, HelpPrintsUsageAndSucceeds) {
    TestFolder folder;
    const ToolRun run = RunMakeStage(folder, "--help");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out.rfind("usage: make-stage", 0), 0U) << run.Out;
    EXPECT_TRUE(run.Err.empty());
}

// Glued cells in the mask of one shipped stage, decoded independently of the tool.
struct Mask {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Glued; // row-major from the image's top row
};

Mask ReadMask(const std::filesystem::path& png) {
    Mask mask;
    int channels = 0;
    const std::unique_ptr<uint8_t, decltype(&stbi_image_free)> pixels(
        stbi_load(png.c_str(), &mask.Width, &mask.Height, &channels, 1), &stbi_image_free);
    if (pixels) {
        mask.Glued.assign(pixels.get(), pixels.get() + mask.Width * mask.Height);
        for (uint8_t& cell : mask.Glued) {
            cell = cell >= 128 ? 1 : 0;
        }
    }
    return mask;
}

// One pass of a square min (erode) or max (dilate) filter of the given reach along x or y.
std::vector<uint8_t> Filter(const Mask& mask, const std::vector<uint8_t>& cells, int reach,
                            bool alongX, bool erode) {
    std::vector<uint8_t> result(cells.size());
    for (int row = 0; row < mask.Height; ++row) {
        for (int x = 0; x < mask.Width; ++x) {
            uint8_t value = erode ? 1 : 0;
            for (int d = -reach; d <= reach; ++d) {
                const int sx = alongX ? x + d : x;
                const int sy = alongX ? row : row + d;
                const bool inside = sx >= 0 && sy >= 0 && sx < mask.Width && sy < mask.Height;
                const uint8_t cell = inside ? cells[static_cast<size_t>(sy) * mask.Width + sx] : 0;
                value = erode ? std::min(value, cell) : std::max(value, cell);
            }
            result[static_cast<size_t>(row) * mask.Width + x] = value;
        }
    }
    return result;
}

TEST(ShippedMasks, HoldNoStrokeThinnerThanAGrainCanShow) {
    // Sand grains are about five cells across: glue that no 9 x 9 square of glue covers (a
    // stroke under about 13 cells wide, even on the diagonal) shows as speckle, not as a line.
    constexpr int REACH = 4;
    for (const std::string& file : ListedFiles(SHIPPED)) {
        if (std::filesystem::path(file).extension() != ".png") {
            continue;
        }
        SCOPED_TRACE(file);
        const Mask mask = ReadMask(SHIPPED / file);
        ASSERT_FALSE(mask.Glued.empty());
        std::vector<uint8_t> opened = mask.Glued;
        for (const bool erode : {true, false}) {
            opened = Filter(mask, opened, REACH, true, erode);
            opened = Filter(mask, opened, REACH, false, erode);
        }
        const auto glued = std::count(mask.Glued.begin(), mask.Glued.end(), uint8_t{1});
        const auto kept = std::count(opened.begin(), opened.end(), uint8_t{1});
        // Corners of sharp tips are allowed; a thin line would lose far more than this.
        EXPECT_LT(glued - kept, glued / 50) << "thin glue cells: " << glued - kept;
    }
}

} // namespace
