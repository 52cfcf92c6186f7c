/*
 * Plays scripted input through the whole program, headless and with a fixed seed, and judges the
 * game by the JSON report and the CSV grain dump it leaves. Every call to the fixture's Play is a
 * new run from frame 0 that overwrites the files of the previous one, so the results are read into
 * a Played before returning. Tests that need two moments of one game play the same script for two
 * lengths, which relies on runs being repeatable; the last test checks that across thread counts.
 */
#include "app/Program.h"
#include "engine/core/Files.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/Asset.h"
#include "game/state/StageLoader.h"

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "tests/TestFolder.h"

using namespace game;

namespace {

using testing_support::TestFolder;

// Strokes in three colours over the first stage, then End at frame 160.
constexpr const char* STROKES = R"(0   click Color1
5   drag 90 300 450 300 30
40  drag 100 420 440 560 30
75  click Color2
80  drag 270 250 270 740 40
125 drag 80 650 460 650 30
160 click End
)";
// Must match the End line of STROKES. Frames count from 0, so a run of exactly this many stops
// just before the click.
constexpr int END_FRAME = 160;
// The one-second turn and a second and a half, plus the frame a fallen grain's destroy waits for
// its playback and one more for the last grain to cross the floor.
constexpr int TURN_AND_RUN_OFF = 152;
constexpr float GRAIN_SIZE = 0.05f;

// One row of the grain dump. Local is the place relative to the paper, so for a stuck grain it
// should not change while the paper turns.
struct Grain {
    bool Stuck = false;
    int Colour = 0;
    glm::vec3 Local{0.0f};
};

// The dump is kept both as raw text, for exact comparison of two runs, and parsed by entity, for
// following single grains.
struct Played {
    nlohmann::json Report;
    std::string GrainsText;
    std::map<uint64_t, Grain> Grains;
};

class GameEndToEnd : public testing::Test {
protected:
    Played Play(const std::string& script, int frames, int threads = 4) {
        const auto scriptFile = _folder / "play.txt";
        EXPECT_TRUE(engine::WriteFile(scriptFile, script));
        std::ostringstream out;
        std::ostringstream err;
        const int code = app::RunProgram(
            {"--headless", "--no-render", "--assets", ASSETS, "--frames", std::to_string(frames),
             "--seed", "3", "--threads", std::to_string(threads), "--input", scriptFile.string(),
             "--report", (_folder / "r.json").string(), "--grains", (_folder / "g.csv").string()},
            out, err);
        // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions
        // returning void.
        EXPECT_EQ(code, 0) << err.str();
        Played played;
        played.Report = nlohmann::json::parse(*engine::ReadFileText(_folder / "r.json"));
        played.GrainsText = *engine::ReadFileText(_folder / "g.csv");
        std::istringstream lines(played.GrainsText);
        std::string line;
        std::getline(lines, line); // header
        while (std::getline(lines, line)) {
            uint64_t entity = 0;
            int stuck = 0;
            Grain grain;
            glm::vec3 world;
            char comma = 0;
            std::istringstream fields(line);
            // The row 12,1,2,0.5,0.1,0.3,0.4,0,0.2 gives entity 12, stuck, colour 2 and Local
            // (0.4, 0, 0.2). The three world coordinates are read only to get past them.
            fields >> entity >> comma >> stuck >> comma >> grain.Colour >> comma >> world.x >> comma
                >> world.y >> comma >> world.z >> comma >> grain.Local.x >> comma >> grain.Local.y
                >> comma >> grain.Local.z;
            grain.Stuck = stuck == 1;
            played.Grains[entity] = grain;
        }
        return played;
    }

    static inline const std::string ASSETS = std::string(SANDPAPER_SOURCE_DIR) + "/assets";

private:
    TestFolder _folder;

    engine::ProcessStateGuard _processState;
};

// Glued at the cell the point maps to, or (for float noise on a cell border) a neighbour.
bool IsOverGlue(const DataAsset& stage, glm::vec3 local) {
    // A cell is a hundredth of a unit wide: local (0.234, 0.507) falls in column 23, row 50.
    const int cx = static_cast<int>(std::floor(local.x * 100.0f));
    const int cz = static_cast<int>(std::floor(local.z * 100.0f));
    for (int dz = -1; dz <= 1; ++dz) {
        for (int dx = -1; dx <= 1; ++dx) {
            // Clamping folds neighbours beyond the border onto the edge cells, so the index below
            // stays inside the stage's data, which is stored row by row along x.
            const int x = std::clamp(cx + dx, 0, stage.Width - 1);
            const int z = std::clamp(cz + dz, 0, stage.Height - 1);
            if (stage.Data[static_cast<size_t>(x + z * stage.Width)] != 0) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(GameEndToEnd, SandSticksOnlyOverGlueAndTheRestRunsOffBareMomentsAfterTheTurn) {
    // 160 + 152 = 312 frames: everything up to End, 60 frames of turning, 90 of running off and
    // the 2 spare ones.
    const Played ended = Play(STROKES, END_FRAME + TURN_AND_RUN_OFF);
    const auto& grains = ended.Report["grains"];
    EXPECT_TRUE(ended.Report["end"].get<bool>());
    EXPECT_GT(grains["stuck"].get<int>(), 20);
    EXPECT_EQ(grains["made"].get<int>(),
              grains["alive"].get<int>() + grains["destroyed"].get<int>());

    const auto stages = StageLoader::Load(ASSETS + "/stages");
    ASSERT_TRUE(stages);
    // The script never clicks Next, so the grains lie on the stage the run started with.
    const DataAsset& first = *(*stages)->Stages[0];
    std::map<int, int> colours;
    std::vector<glm::vec3> stuck;
    for (const auto& [entity, grain] : ended.Grains) {
        if (!grain.Stuck) {
            continue;
        }
        EXPECT_TRUE(IsOverGlue(first, grain.Local))
            << "grain " << entity << " at (" << grain.Local.x << ", " << grain.Local.z << ")";
        ++colours[grain.Colour];
        stuck.push_back(grain.Local);
    }
    // What is still loose rests on the picture's stuck grains (or on loose grains that do),
    // never on bare paper.
    std::map<uint64_t, glm::vec3> loose;
    for (const auto& [entity, grain] : ended.Grains) {
        if (!grain.Stuck) {
            loose[entity] = grain.Local;
        }
    }
    // Taken now, because the search below removes the held grains from the map.
    const size_t looseCount = loose.size();
    // Spreads support outwards from the stuck grains: a loose grain close to a held one counts as
    // held and can hold others in turn. If B touches only A, and A touches a stuck grain, B is
    // found after A, in a later pass if it comes first in the map. A pass that finds nothing ends
    // the search, and what is left has no chain to a stuck grain.
    for (bool found = true; found;) {
        found = false;
        for (auto it = loose.begin(); it != loose.end();) {
            const bool held = std::any_of(stuck.begin(), stuck.end(), [&](glm::vec3 s) {
                // Centres within 0.055 count as touching, a tenth more than the grain size.
                return glm::distance(s, it->second) < GRAIN_SIZE * 1.1f;
            });
            if (!held) {
                ++it;
                continue;
            }
            // Copied before the erase, which invalidates the iterator; erase returns the next one,
            // so this branch does not advance it again.
            stuck.push_back(it->second);
            it = loose.erase(it);
            found = true;
        }
    }
    for (const auto& [entity, local] : loose) {
        ADD_FAILURE() << "loose grain " << entity << " on bare paper at (" << local.x << ", "
                      << local.z << ")";
    }
    // Integer division: with 24 stuck grains the limit is 4, so at most 3 may be loose.
    EXPECT_LT(looseCount, static_cast<size_t>(grains["stuck"].get<int>() / 5));
    EXPECT_GT(colours[1], 0);
    EXPECT_GT(colours[2], 0);
}

TEST_F(GameEndToEnd, StuckGrainsKeepTheirPlaceOnThePaperWhileItTurns) {
    // Entities can be matched between the two runs only because both play identically up to End.
    const Played before = Play(STROKES, END_FRAME);
    const Played after = Play(STROKES, END_FRAME + TURN_AND_RUN_OFF);
    int compared = 0;
    for (const auto& [entity, grain] : before.Grains) {
        if (!grain.Stuck) {
            continue;
        }
        const auto turned = after.Grains.find(entity);
        ASSERT_NE(turned, after.Grains.end()) << entity;
        // The tolerance is a fiftieth of the grain size, room for rounding but not for sliding.
        EXPECT_LT(glm::distance(turned->second.Local, grain.Local), 1e-3f) << entity;
        ++compared;
    }
    // Keeps the test from passing with few or no stuck grains to compare.
    EXPECT_GT(compared, 20);
}

TEST_F(GameEndToEnd, NextClearsEveryGrainAtTheStartOfTheNextFrameAndTheCycleWraps) {
    std::string script = STROKES;
    script += "300 click Next\n";
    // Next is clicked in frame 300, and frame 301, the last one played, is where the grains must
    // go.
    const Played next = Play(script, 302);
    EXPECT_EQ(next.Report["stage_index"], 1);
    EXPECT_FALSE(next.Report["end"].get<bool>());
    EXPECT_EQ(next.Report["end_interp"], 0.0);
    EXPECT_EQ(next.Report["grains"]["alive"], 0);
    // The count of grains made covers the whole run, so this shows that the board was emptied and
    // not merely never poured on.
    EXPECT_GT(next.Report["grains"]["made"].get<int>(), 0);

    // Ten stages: nine more Next clicks come back to the first.
    std::string cycle;
    // End comes before each Next, which is hidden until then. The clicks run from frames 5 and 6
    // to frames 32 and 33, within the 40 played.
    for (int i = 0; i < 10; ++i) {
        cycle += std::to_string(5 + i * 3) + " click End\n";
        cycle += std::to_string(6 + i * 3) + " click Next\n";
    }
    EXPECT_EQ(Play(cycle, 40).Report["stage_index"], 0);
}

TEST_F(GameEndToEnd, TapOnTheColourRowRightAfterNextPicksTheColour) {
    // Color2's centre on a 540 x 960 window, under where Next stood: while Next fades out, the
    // tap is the colour row's from the first frame on, never a second Next.
    constexpr const char* COLOUR_2 = "329 879";
    for (const int after : {1, 6, 12, 18, 30}) {
        SCOPED_TRACE(fmt::format("{} frames after Next", after));
        // The tap is given by position, not by name, so that whatever lies under the finger has to
        // answer it. For 6 frames after Next it goes down at 206 and up at 208.
        const std::string script = fmt::format("10 click End\n200 click Next\n{} down {}\n{} up\n",
                                               200 + after, COLOUR_2, 202 + after);
        const Played played = Play(script, 240);
        EXPECT_EQ(played.Report["stage_index"], 1);
        EXPECT_EQ(played.Report["color_index"], 2);
    }
}

TEST_F(GameEndToEnd, NamedEventsThatReachNothingPressNothingAndCountAsUndelivered) {
    // Next is hidden before End, and Color2 lies under it: the click once picked the colour.
    const Played played = Play("5 click Next\n"
                               "6 click Colour2\n"
                               "7 key spacebar\n"
                               "8 pause\n"
                               "9 click Color1\n"
                               "10 resume\n"
                               "11 key space\n"
                               "12 click Color3\n"
                               "40 click End\n",
                               30);
    EXPECT_EQ(played.Report["stage_index"], 0);
    EXPECT_EQ(played.Report["color_index"], 3);
    // Each of the nine lines counts once, 4 + 5. The four missed are the hidden Next, the unknown
    // names Colour2 and spacebar, and Color1, clicked during the pause.
    EXPECT_EQ(played.Report["input_events"]["delivered"], 4);   // pause, resume, space, Color3
    EXPECT_EQ(played.Report["input_events"]["undelivered"], 5); // four missed, End too late
}

TEST_F(GameEndToEnd, DemoPlaysWhatItsCommentsSay) {
    // make run's demo: strokes in every colour, End, Next, then strokes in colours 2 and 0 on the
    // second stage, every click answered.
    const Played demo = Play(*engine::ReadFileText(ASSETS + "/demo/demo.txt"), 600);
    EXPECT_EQ(demo.Report["stage_index"], 1);
    EXPECT_EQ(demo.Report["input_events"]["undelivered"], 0);
    std::map<int, int> colours;
    // Next cleared the first stage's grains, so only the strokes on the second stage are counted
    // here.
    for (const auto& [entity, grain] : demo.Grains) {
        ++colours[grain.Colour];
    }
    EXPECT_GT(colours[0], 0);
    EXPECT_GT(colours[2], 0);
    // The lookups above add keys 0 and 2 even when absent, so a size of 2 means no third colour.
    EXPECT_EQ(colours.size(), 2U);
}

TEST_F(GameEndToEnd, SameScriptAndSeedGiveTheSameRunOnOneAndEightThreads) {
    // Thirty frames after End is halfway through the turn, so the runs are compared while grains
    // are still moving.
    const Played one = Play(STROKES, END_FRAME + 30, 1);
    const Played eight = Play(STROKES, END_FRAME + 30, 8);
    // Compared as text, so the order of the rows and every printed digit must agree too.
    EXPECT_EQ(one.GrainsText, eight.GrainsText);
    EXPECT_EQ(one.Report["grains"], eight.Report["grains"]);
    EXPECT_EQ(one.Report["end_interp"], eight.Report["end_interp"]);
    EXPECT_GT(one.Grains.size(), 50U);
}

} // namespace
