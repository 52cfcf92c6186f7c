/*
 * Checks the colour distance and the palette rule of the make-stage tool, then applies that rule
 * to the stage files in the source tree. LabDistance is compared with known pairs first, since
 * CheckPalette reports its refusals as such distances. The last test reads the stage list, turns
 * each stage's colours into packed RGB and expects CheckPalette to accept them, so a stage with
 * two sands that look alike fails here.
 */
#include "tools/make-stage/Palette.h"

#include "engine/core/Files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

const std::filesystem::path SHIPPED = std::filesystem::path(SANDPAPER_SOURCE_DIR) / "assets/stages";

TEST(LabDistance, MatchesKnownPairs) {
    const struct {
        const char* Name;
        uint32_t A;
        uint32_t B;
        double Distance;
    } cases[] = {
        {"BlackToWhite", 0x000000, 0xFFFFFF, 100.0},
        {"SameColour", 0x3A5BA0, 0x3A5BA0, 0.0},
        {"RedToBlue", 0xFF0000, 0x0000FF, 176.3},
        {"TwoPalePinks", 0xFF8FAB, 0xFFB3C6, 17.4},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_NEAR(tools::LabDistance(c.A, c.B), c.Distance, 0.1);
        // The swapped call shows that the distance does not depend on the order of its arguments.
        EXPECT_NEAR(tools::LabDistance(c.B, c.A), c.Distance, 0.1);
    }
}

// The messages count colours from 0: in TwoPalePinks the clash is between entries 1 and 3 of the
// list, 17.4 apart where 20 is the least allowed.
TEST(CheckPalette, RefusesSandsTooAlikeOrTooCloseToThePaper) {
    const struct {
        const char* Name;
        std::vector<uint32_t> Colors;
        const char* Message; // empty: accepted
    } cases[] = {
        {"Distinct", {0xE63950, 0xFF8FAB, 0xB5179E, 0x6A0F2E}, ""},
        {"TwoPalePinks",
         {0xE63950, 0xFF8FAB, 0xB5179E, 0xFFB3C6},
         "heart: colours 1 (#FF8FAB) and 3 (#FFB3C6) are too alike: Lab distance 17.4, at least "
         "20"},
        {"LikeThePaper",
         {0xE63950, 0xF5EEE0, 0xB5179E, 0x6A0F2E},
         "heart: colour 1 (#F5EEE0) is too close to the paper (#F2EDE0): Lab distance 1.0, at "
         "least 20"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const engine::Result<void> checked = tools::CheckPalette("heart", c.Colors);
        EXPECT_EQ(checked ? std::string() : checked.Error().Message, c.Message);
    }
}

// The stage files as shipped, read as the game reads them (channels 0 to 1).
TEST(ShippedPalettes, EveryStagesSandsDifferClearly) {
    const Json list = Json::parse(engine::ReadFileText(SHIPPED / "stages.json").Value());
    for (const Json& entry : list.at("stages")) {
        const std::string file = entry.get<std::string>();
        SCOPED_TRACE(file);
        const Json stage = Json::parse(engine::ReadFileText(SHIPPED / file).Value());
        std::vector<uint32_t> colors;
        for (const Json& color : stage.at("Colors")) {
            uint32_t rgb = 0;
            for (int channel = 0; channel < 3; ++channel) {
                // Shifts the earlier channels up and appends this one, rounded to the nearest byte
                // instead of cut off. Channels 1.0, 0.5 and 0.0 become 255, 128 (from 127.5) and
                // 0, so rgb ends as 0xFF8000.
                rgb = rgb << 8U
                      | static_cast<uint32_t>(std::lround(color.at(channel).get<double>() * 255.0));
            }
            colors.push_back(rgb);
        }
        const engine::Result<void> checked = tools::CheckPalette(file, colors);
        EXPECT_TRUE(checked) << checked.Error().Message;
    }
}

} // namespace
