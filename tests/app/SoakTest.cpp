#include "app/Program.h"
#include "engine/core/Files.h"
#include "tools/soak/SoakPlayer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>
#include <string>

#include "tests/TestFolder.h"

namespace {

using testing_support::TestFolder;

constexpr int FRAMES = 3000;

// The short soak: the random player of tools/soak/run-soak for a few thousand frames, headless and
// unrendered (the long run renders). Whatever the seed, the grains add up, stay bounded, and
// nothing the scene made outlives it.
class Soak : public testing::TestWithParam<uint64_t> {
protected:
    nlohmann::json Play(uint64_t seed) {
        const auto script = _folder / "soak.txt";
        EXPECT_TRUE(engine::WriteFile(script, tools::MakeSoakScript(seed, FRAMES)));
        std::ostringstream out;
        std::ostringstream err;
        const int code = app::RunProgram(
            {"--headless", "--no-render", "--assets", SANDPAPER_SOURCE_DIR "/assets", "--frames",
             std::to_string(FRAMES), "--seed", std::to_string(seed), "--threads", "2", "--input",
             script.string(), "--report", "-", "--timings", (_folder / "t.csv").string()},
            out, err);
        EXPECT_EQ(code, 0) << err.str();
        return nlohmann::json::parse(out.str());
    }

    int MostAliveAtOnce() const {
        std::istringstream lines(*engine::ReadFileText(_folder / "t.csv"));
        std::string line;
        std::getline(lines, line); // header: frame,alive,...
        int most = 0;
        while (std::getline(lines, line)) {
            const size_t comma = line.find(',');
            most = std::max(most, std::stoi(line.substr(comma + 1)));
        }
        return most;
    }

    TestFolder _folder;
};

TEST_P(Soak, CountersAddUpAndNothingOutlivesTheScene) {
    const nlohmann::json report = Play(GetParam());
    const nlohmann::json& grains = report["grains"];
    EXPECT_GT(grains["made"].get<int>(), 0) << "the player poured no sand";
    EXPECT_EQ(grains["made"].get<int>(),
              grains["alive"].get<int>() + grains["destroyed"].get<int>());
    EXPECT_LE(grains["stuck"].get<int>(), grains["alive"].get<int>());
    EXPECT_EQ(report["input_events"]["undelivered"].get<int>(), 0);
    EXPECT_GT(report["paused_frames"].get<int>(), 0) << "the player never paused";

    const nlohmann::json& live = report["live_objects"];
    for (const char* counter : {"entities", "physics_bodies", "bullet_allocations", "gl_objects",
                                "textures", "subscriptions"}) {
        SCOPED_TRACE(counter);
        EXPECT_EQ(live["after_close"][counter], live["before_load"][counter]);
    }
    // Long play keeps nothing past what the warm-up made: no subscription, texture or GL object.
    for (const char* counter : {"gl_objects", "textures", "subscriptions"}) {
        SCOPED_TRACE(counter);
        EXPECT_LE(live["last_frame"][counter].get<int64_t>(),
                  live["after_warmup"][counter].get<int64_t>());
    }
    // Alive in the last frame: the grains plus what the scene began with.
    EXPECT_EQ(live["last_frame"]["entities"].get<int>() - grains["alive"].get<int>(),
              live["after_load"]["entities"].get<int>());
    EXPECT_GE(report["resident_kb"]["max_after_warmup"].get<int64_t>(),
              report["resident_kb"]["after_warmup"].get<int64_t>());
}

TEST_P(Soak, LiveGrainsStayBounded) {
    Play(GetParam());
    // Each Next clears the board and fallen grains go: far fewer than the frames poured.
    EXPECT_LT(MostAliveAtOnce(), 4000);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Soak, testing::Values(1, 2, 3));

} // namespace
