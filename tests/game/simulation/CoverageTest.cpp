#include "game/simulation/CoverageSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace game;

namespace {

// A 10 x 6 mask, row z = 0 first: '#' is glued, and so is the last column down to z = 3. 20 glued
// cells: 4 in the top-left block, 12 in the middle one, 4 along the right edge.
void MakeStage(DataAsset& stage) {
    const std::vector<std::string> rows = {
        "##........", //
        "##........", //
        "....####..", //
        "....####..", //
        "....####..", //
        "..........", //
    };
    stage.Width = 10;
    stage.Height = 6;
    for (const std::string& row : rows) {
        for (const char cell : row) {
            stage.Data.push_back(cell == '#' ? 1 : 0);
        }
    }
    for (int z = 0; z < 4; ++z) {
        stage.Data[9 + static_cast<size_t>(z) * 10] = 1;
    }
}

struct Case {
    const char* Name;
    std::vector<glm::vec3> Stuck; // paper space, units (100 cells each)
    float HalfExtent;
    int Covered; // glued cells under a grain, counted by hand on the mask above
};

// A grain of half extent 0.015 spans three cells each way (centres within 1.5 cells).
const Case CASES[] = {
    {"Nothing", {}, 0.015f, 0},
    {"OneGrainOverTheTopLeftBlock", {{0.01f, 0.0f, 0.01f}}, 0.015f, 4},
    {"InsideTheMiddleBlock", {{0.055f, 0.0f, 0.035f}}, 0.015f, 9},
    {"TwoGrainsOverlapCountOnce", {{0.055f, 0.0f, 0.035f}, {0.065f, 0.0f, 0.035f}}, 0.015f, 12},
    {"OnBareCellsOnly", {{0.02f, 0.0f, 0.045f}}, 0.015f, 0},
    {"AtTheEdgeClipsToTheMask", {{0.099f, 0.0f, 0.0f}}, 0.015f, 2},
    {"LargeGrainCoversAll", {{0.05f, 0.0f, 0.03f}}, 0.06f, 20},
};

class Coverage : public testing::TestWithParam<Case> {};

TEST_P(Coverage, CountsGluedCellsUnderStuckGrains) {
    const Case& c = GetParam();
    DataAsset stage;
    MakeStage(stage);
    EXPECT_FLOAT_EQ(MeasureCoverage(stage, c.Stuck, c.HalfExtent),
                    static_cast<float>(c.Covered) / 20.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, Coverage, testing::ValuesIn(CASES),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST(CoverageOfAStageWithoutGlue, IsComplete) {
    DataAsset bare;
    bare.Width = 3;
    bare.Height = 3;
    bare.Data.assign(9, 0);
    EXPECT_EQ(MeasureCoverage(bare, {}, 0.01f), 1.0f);
}

} // namespace
