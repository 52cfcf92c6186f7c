#include "game/state/BoardUnits.h"

#include "engine/runtime/ProcessStateGuard.h"
#include "game/state/StageLoader.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace game;

class BoardUnitsTest : public testing::Test {
private:
    engine::ProcessStateGuard _guard; // the loaded stages leave the asset store
};

// The test scenes build the shipped paper from these constants; a stage drawn at another size
// would leave them testing a board the game never shows.
TEST_F(BoardUnitsTest, EveryShippedStageHasTheShippedPaper) {
    const auto loaded =
        StageLoader::Load(std::filesystem::path(SANDPAPER_SOURCE_DIR) / "assets/stages");
    ASSERT_TRUE(loaded) << loaded.Error().Message;
    for (const DataAsset* stage : (*loaded)->Stages) {
        SCOPED_TRACE(stage->Name);
        EXPECT_EQ(stage->Width, SHIPPED_PAPER_WIDTH);
        EXPECT_EQ(stage->Height, SHIPPED_PAPER_HEIGHT);
        EXPECT_EQ(static_cast<float>(stage->Width) / CELLS_PER_UNIT, SHIPPED_PAPER_SIZE.x);
        EXPECT_EQ(static_cast<float>(stage->Height) / CELLS_PER_UNIT, SHIPPED_PAPER_SIZE.y);
    }
}

} // namespace
