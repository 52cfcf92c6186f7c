#include "app/Program.h"
#include "engine/core/Files.h"
#include "engine/core/Preferences.h"
#include "game/interaction/CoverageBar.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <sstream>
#include <string>

#include "tests/TestFolder.h"
#include "tests/app/ScriptedRun.h"

namespace {

using testing_support::TestFolder;

// Two strokes well inside the paper (no grain falls off it), the second in another colour and
// over glue and bare paper alike; both have settled, stuck or loose, by frame 200.
constexpr const char* TWO_STROKES = R"(0  click Color0
5  drag 150 400 390 400 20
39 click Color1
40 drag 150 600 390 600 20
)";
constexpr int SETTLED = 200;

struct Played {
    nlohmann::json Report;
    std::map<std::string, std::string> Grains; // entity index: the rest of its line
};

class Undo : public testing::Test {
protected:
    Played Play(const std::string& script, int frames) {
        std::vector<std::string> arguments =
            testing_support::ScriptedRun(_folder.Path(), script, frames, 3);
        arguments.insert(arguments.end(),
                         {"--no-render", "--seed", "5", "--report", (_folder / "r.json").string(),
                          "--grains", (_folder / "g.csv").string()});
        std::ostringstream out;
        std::ostringstream err;
        const int code = app::RunProgram(arguments, out, err);
        EXPECT_EQ(code, 0) << err.str();
        Played played;
        played.Report = nlohmann::json::parse(engine::ReadFileText(_folder / "r.json").Value());
        std::istringstream lines(engine::ReadFileText(_folder / "g.csv").Value());
        std::string line;
        std::getline(lines, line); // header
        while (std::getline(lines, line)) {
            const size_t comma = line.find(',');
            played.Grains[line.substr(0, comma)] = line.substr(comma + 1);
        }
        return played;
    }

private:
    TestFolder _folder;
};

TEST_F(Undo, TakesBackExactlyTheLastStrokesGrainsStuckOrLooseAndLeavesTheRest) {
    const Played first = Play(TWO_STROKES, 39); // the first stroke alone
    const Played both = Play(TWO_STROKES, SETTLED + 1);
    const Played undone =
        Play(std::string(TWO_STROKES) + std::to_string(SETTLED) + " click Undo\n", SETTLED + 1);
    ASSERT_EQ(both.Report["grains"]["destroyed"], 0);

    int second = 0;
    int secondStuck = 0;
    for (const auto& [entity, line] : both.Grains) {
        if (first.Grains.contains(entity)) {
            // The first stroke's grains are all there, where the step left them.
            ASSERT_TRUE(undone.Grains.contains(entity)) << entity;
            EXPECT_EQ(undone.Grains.at(entity), line) << entity;
        } else {
            ++second;
            secondStuck += line.starts_with("1,") ? 1 : 0;
            EXPECT_FALSE(undone.Grains.contains(entity)) << entity;
        }
    }
    EXPECT_GE(second, 10);
    EXPECT_GT(secondStuck, 0) << "the stroke should have stuck in part before it was undone";
    EXPECT_EQ(undone.Grains.size(), first.Grains.size());
    EXPECT_EQ(undone.Report["grains"]["undone"], second);
    EXPECT_EQ(undone.Report["grains"]["stuck"].get<int>(),
              both.Report["grains"]["stuck"].get<int>() - secondStuck);
    EXPECT_LT(undone.Report["coverage"].get<double>(), both.Report["coverage"].get<double>());
}

TEST_F(Undo, TakesBackNothingOnceTheStageHasEnded) {
    const std::string script = std::string(TWO_STROKES) + "150 click End\n"
                               + std::to_string(SETTLED) + " click Undo\n"
                               + std::to_string(SETTLED + 1) + " key undo\n";
    const Played ended = Play(script, SETTLED + 3);
    EXPECT_EQ(ended.Report["grains"]["undone"], 0);
    // The button is hidden with the play controls: its click reached nothing.
    EXPECT_EQ(ended.Report["input_events"]["undelivered"], 1);
}

TEST_F(Undo, TheUndoKeyTakesBackStrokeAfterStroke) {
    const std::string script = std::string(TWO_STROKES) + "100 key undo\n101 key undo\n";
    const Played none = Play(script, 102);
    EXPECT_EQ(none.Grains.size(), 0U);
    EXPECT_EQ(none.Report["grains"]["undone"], none.Report["grains"]["made"]);
}

} // namespace

// Grains still in the air at End land on the glue, and the tipped paper's loose sand slides over
// it: the stage's figure keeps growing after End, and the best kept is the final figure.
TEST_F(Undo, TheStagesBestIsItsFigureAtTheEndOfTheRunNotAtEnd) {
    const std::string key = game::CoverageBar::BestKey("Heart");
    engine::StoredPreferences().SetFloat(key, 0.0f);
    const std::string script = std::string(TWO_STROKES) + "62 click End\n";
    const Played atEnd = Play(script, 63);
    const Played ended = Play(script, 400);
    const double final = ended.Report["coverage"].get<double>();
    EXPECT_LT(atEnd.Report["coverage"].get<double>(), final);
    EXPECT_EQ(engine::StoredPreferences().GetFloat(key, -1.0f), static_cast<float>(final));
}
