// Replays every seed and every finding of the fuzz targets through the same entry points the
// fuzzers drive, so the plain test build guards each one. A finding that crashes, trips a
// sanitizer (debug preset) or hangs fails here.
#include "engine/core/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace {

struct Target {
    const char* Name; // the folder under fuzz/
    int (*Run)(const uint8_t*, size_t);
};

const Target TARGETS[] = {
    {"stage_json", &fuzz::StageJson},
    {"stages_list", &fuzz::StagesList},
    {"stage_png", &fuzz::StagePng},
    {"font", &fuzz::Font},
    {"preferences_file", &fuzz::PreferencesFile},
    {"input_script", &fuzz::InputScript},
    {"command_line", &fuzz::CommandLine},
};

std::vector<std::filesystem::path> Inputs(const std::string& target, const char* kind) {
    const std::filesystem::path folder =
        std::filesystem::path(SANDPAPER_SOURCE_DIR) / "fuzz" / target / kind;
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().filename() != ".keep") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzReplay : public testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, SeedsAndFindingsRunThrough) {
    const Target& target = GetParam();
    const std::vector<std::filesystem::path> seeds = Inputs(target.Name, "corpus");
    ASSERT_FALSE(seeds.empty()) << "fuzz/" << target.Name << "/corpus holds no seed";
    std::vector<std::filesystem::path> all = seeds;
    const std::vector<std::filesystem::path> findings = Inputs(target.Name, "findings");
    all.insert(all.end(), findings.begin(), findings.end());
    for (const std::filesystem::path& file : all) {
        SCOPED_TRACE(file.string());
        const auto bytes = engine::ReadFileBytes(file);
        ASSERT_TRUE(bytes) << bytes.Error().Message;
        EXPECT_EQ(target.Run(bytes->data(), bytes->size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(TARGETS),
                         [](const testing::TestParamInfo<Target>& target) {
                             return std::string(target.param.Name);
                         });

} // namespace
