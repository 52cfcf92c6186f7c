#include "app/BoardFile.h"
#include "app/CommandLine.h"
#include "app/Program.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/ScopedEnvironment.h"
#include "tests/TestFolder.h"
#include "tests/app/ScriptedRun.h"
#include "tests/support/GameProcess.h"

namespace {

using testing_support::ScopedEnvironment;
using testing_support::TestFolder;

// Strokes in three colours; between them (frames 0-4, 35-39, 71-79, 121-124, 155 on) no finger
// is on the board, which is when a player can leave the game. The End click is added per test.
constexpr const char* STROKES = R"(0   click Color1
5   drag 90 300 450 300 30
40  drag 100 420 440 560 30
75  click Color2
80  drag 270 250 270 740 40
125 drag 80 650 460 650 30
)";

using testing_support::SHIPPED_ASSETS;

struct Played {
    int Code = -1;
    std::string Err;
    std::string Grains;
    nlohmann::json Report;
};

// The lines of a script from frame `from` on, renumbered from 0: what the same player does in a
// run that goes on from a board saved after `from` frames.
std::string ScriptFrom(const std::string& script, int from) {
    std::istringstream lines(script);
    std::string line;
    std::string out;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int frame = 0;
        std::string rest;
        if (!(fields >> frame) || frame < from) {
            continue;
        }
        std::getline(fields, rest);
        out += fmt::format("{}{}\n", frame - from, rest);
    }
    return out;
}

class BoardResume : public testing::Test {
protected:
    BoardResume() {
        // The board lives in the data folder: one of this test's own.
        _environment.Set("XDG_DATA_HOME", (_folder.Path() / "data").c_str());
    }

    std::filesystem::path BoardFile() const {
        return _folder.Path() / "data" / "sandpaper" / app::BOARD_FILE_NAME;
    }

    const std::filesystem::path& Folder() const { return _folder.Path(); }

    // A headless run of the main scene with this script; extra flags after the common ones.
    Played Play(const std::string& script, int frames, int threads,
                std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments =
            testing_support::ScriptedRun(_folder.Path(), script, frames, threads);
        arguments.insert(arguments.end(),
                         {"--no-render", "--seed", "3", "--report", (_folder / "r.json").string(),
                          "--grains", (_folder / "g.csv").string()});
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::ostringstream out;
        std::ostringstream err;
        Played played;
        played.Code = app::RunProgram(arguments, out, err);
        played.Err = err.str();
        if (played.Code == 0) {
            played.Grains = engine::ReadFileText(_folder / "g.csv").Value();
            played.Report = nlohmann::json::parse(engine::ReadFileText(_folder / "r.json").Value());
        }
        return played;
    }

private:
    TestFolder _folder;
    ScopedEnvironment _environment;
};

// What a resumed run must report as the uninterrupted one does (the rest is about the run).
void ExpectSameBoard(const Played& resumed, const Played& whole) {
    ASSERT_EQ(resumed.Code, 0) << resumed.Err;
    EXPECT_EQ(resumed.Grains, whole.Grains);
    for (const char* field :
         {"grains", "stage_index", "stage_name", "color_index", "end", "end_interp"}) {
        EXPECT_EQ(resumed.Report[field], whole.Report[field]) << field;
    }
}

TEST_F(BoardResume, ARestoredBoardDumpsAsItWasSaved) {
    const Played saved = Play(STROKES, 100, 4, {"--resume"});
    ASSERT_EQ(saved.Code, 0) << saved.Err;
    ASSERT_TRUE(std::filesystem::exists(BoardFile()));
    EXPECT_GT(saved.Report["grains"]["alive"].get<int>(), 50);

    const Played restored = Play("", 0, 4, {"--resume"});
    ExpectSameBoard(restored, saved);
    EXPECT_EQ(restored.Report["frames"], 0);
}

// A board saved by the build before the game's types had a namespace (two strokes, 90 frames,
// seed 3), with the grains dump of that run: the types and systems are known by the names it
// saved, so it restores to the same grains. Should the board's version change on purpose, such a
// board is set aside by design; make both files again with the build before the change.
TEST_F(BoardResume, ABoardSavedBeforeTheGameHadANamespaceRestoresAsItWasSaved) {
    const std::filesystem::path boards = std::string(SANDPAPER_SOURCE_DIR) + "/tests/app/boards";
    std::filesystem::create_directories(BoardFile().parent_path());
    std::filesystem::copy_file(boards / "strokes-before-namespace.save", BoardFile());

    const Played restored = Play("", 0, 4, {"--resume"});
    ASSERT_EQ(restored.Code, 0) << restored.Err;
    EXPECT_EQ(restored.Grains,
              engine::ReadFileText(boards / "strokes-before-namespace-grains.csv").Value());
    EXPECT_EQ(restored.Report["grains"]["alive"], 95);
    EXPECT_FALSE(std::filesystem::exists(BoardFile().string() + ".bad"));
}

// Saved between strokes, while grains fall, before End, in the first frame of the stage (its
// rebuild still waiting to be played), and while the paper turns; resumed with another number
// of threads than it was saved with.
TEST_F(BoardResume, AResumedRunGoesOnExactlyAsTheUninterruptedOne) {
    constexpr int FRAMES = 460;
    const std::string script = std::string(STROKES) + "330 click End\n";
    for (const int threads : {1, 8}) {
        const Played whole = Play(script, FRAMES, threads);
        ASSERT_EQ(whole.Code, 0) << whole.Err;
        ASSERT_TRUE(whole.Report["end"].get<bool>());
        for (const int split : {1, 36, 156, 345}) {
            SCOPED_TRACE(fmt::format("{} threads, saved after {} frames", threads, split));
            std::filesystem::remove(BoardFile());
            const Played first = Play(script, split, 9 - threads, {"--resume"});
            ASSERT_EQ(first.Code, 0) << first.Err;
            const Played rest =
                Play(ScriptFrom(script, split), FRAMES - split, threads, {"--resume"});
            ExpectSameBoard(rest, whole);
        }
    }
}

TEST_F(BoardResume, HeadlessRunsNeitherLoadNorSaveTheBoardUnlessAsked) {
    const Played plain = Play(STROKES, 60, 2);
    ASSERT_EQ(plain.Code, 0) << plain.Err;
    EXPECT_FALSE(std::filesystem::exists(BoardFile()));

    const Played saved = Play(STROKES, 60, 2, {"--resume"});
    ASSERT_EQ(saved.Code, 0) << saved.Err;
    const Played again = Play("", 30, 2);
    ASSERT_EQ(again.Code, 0) << again.Err;
    EXPECT_EQ(again.Report["grains"]["made"], 0);
    const Played fresh = Play("", 30, 2, {"--resume", "--fresh"});
    ASSERT_EQ(fresh.Code, 0) << fresh.Err;
    EXPECT_EQ(fresh.Report["grains"]["made"], 0);
}

TEST_F(BoardResume, NoFramesIsOnlyForLookingAtARestoredBoard) {
    const Played refused = Play("", 0, 1);
    EXPECT_EQ(refused.Code, app::EXIT_USAGE);
    EXPECT_NE(refused.Err.find("--frames: 0 frames only with --resume"), std::string::npos)
        << refused.Err;
}

TEST_F(BoardResume, TheStageReachedSurvivesABoardThatCannotBeRead) {
    const Played ended =
        Play("5 click End\n80 click Next\n90 click End\n160 click Next\n", 170, 2, {"--resume"});
    ASSERT_EQ(ended.Code, 0) << ended.Err;
    ASSERT_EQ(ended.Report["stage_index"], 2);
    ASSERT_TRUE(engine::WriteFile(BoardFile(), std::string_view("not a board")));
    const Played again = Play("", 5, 2, {"--resume"});
    ASSERT_EQ(again.Code, 0) << again.Err;
    EXPECT_EQ(again.Report["stage_index"], 2);
    EXPECT_EQ(again.Report["grains"]["made"], 0);
}

// Starts the built game as its own process, its output into log; its pid, or -1.
pid_t StartGame(std::vector<std::string> arguments, std::vector<std::string> environment,
                const std::filesystem::path& log) {
    return testing_support::StartProcess(SANDPAPER_GAME, std::move(arguments),
                                         std::move(environment), log);
}

// The strokes are poured and settled well within the first ten seconds of play, so the autosave
// at ten seconds holds the finished pour and no later one is made (nothing changes any more).
TEST_F(BoardResume, AProcessKilledAfterAnAutosaveResumesToTheSavedBoard) {
    const auto scriptFile = Folder() / "strokes.txt";
    ASSERT_TRUE(engine::WriteFile(scriptFile, std::string_view(STROKES)));
    const pid_t game =
        StartGame({"--headless", "--no-render", "--assets", SHIPPED_ASSETS, "--frames", "100000000",
                   "--seed", "3", "--threads", "4", "--input", scriptFile.string(), "--resume"},
                  {"XDG_DATA_HOME=" + (Folder() / "data").string(),
                   "XDG_CACHE_HOME=" + (Folder() / "cache").string(), "HOME=" + Folder().string()},
                  Folder() / "game.log");
    ASSERT_GT(game, 0);
    const auto start = std::chrono::steady_clock::now();
    while (!std::filesystem::exists(BoardFile())
           && std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool saved = std::filesystem::exists(BoardFile());
    ::kill(game, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(game, &status, 0), game);
    ASSERT_TRUE(saved) << engine::ReadFileText(Folder() / "game.log").Value();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const Played whole = Play(STROKES, 700, 4);
    const Played restored = Play("", 0, 4, {"--resume"});
    ExpectSameBoard(restored, whole);
}

// [Files that cannot be used]

struct BadBoard {
    const char* Name;
    void (*Spoil)(const std::filesystem::path& file); // turns a good board file into a bad one
    const char* Logged;                               // what the one log line says
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
    return engine::ReadFileBytes(file).Value();
}

void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(engine::WriteFile(file, bytes));
}

const BadBoard BAD_BOARDS[] = {
    {"Corrupt",
     [](const std::filesystem::path& file) {
         std::vector<uint8_t> bytes = ReadBytes(file);
         bytes[bytes.size() / 2] ^= 0x5a;
         WriteBytes(file, bytes);
     },
     "the checksum does not match"},
    {"Truncated",
     [](const std::filesystem::path& file) {
         std::vector<uint8_t> bytes = ReadBytes(file);
         bytes.resize(bytes.size() - 100);
         WriteBytes(file, bytes);
     },
     "cut short"},
    {"FutureVersion",
     [](const std::filesystem::path& file) {
         std::vector<uint8_t> bytes = ReadBytes(file);
         bytes[8] =
             static_cast<uint8_t>(app::BOARD_FILE_VERSION + 1); // the version follows the mark
         WriteBytes(file, bytes);
     },
     "newer than this game's"},
    {"NotABoard",
     [](const std::filesystem::path& file) { WriteBytes(file, std::vector<uint8_t>(4000, 'x')); },
     "not a board file"},
    {"SoundFileOfABoardThatDoesNotFit",
     [](const std::filesystem::path& file) {
         std::vector<uint8_t> board = ReadBytes(file);
         board = app::OpenBoard(board).Value();
         board.resize(board.size() / 2);
         WriteBytes(file, app::SealBoard(board).Value());
     },
     "the board does not fit this game"},
    {"UnreadableFolder",
     [](const std::filesystem::path& file) {
         std::filesystem::remove(file);
         std::filesystem::create_directory(file);
     },
     "not a plain file"},
};

class BoardSetAside : public BoardResume, public testing::WithParamInterface<BadBoard> {};

TEST_P(BoardSetAside, TheFileIsMovedAsideNeverOverwrittenAndTheGameStartsFresh) {
    const BadBoard& c = GetParam();
    ASSERT_EQ(Play(STROKES, 60, 2, {"--resume"}).Code, 0);
    c.Spoil(BoardFile());
    // An earlier bad file keeps its name: this one goes beside it.
    auto earlier = BoardFile();
    earlier += ".bad";
    ASSERT_TRUE(engine::WriteFile(earlier, std::string_view("an earlier bad board")));
    const bool folder = std::filesystem::is_directory(BoardFile());
    const std::vector<uint8_t> spoilt = folder ? std::vector<uint8_t>{} : ReadBytes(BoardFile());

    const engine::CaptureSink log;
    const Played fresh = Play("", 20, 2, {"--resume"});
    ASSERT_EQ(fresh.Code, 0) << fresh.Err;
    const std::vector<engine::LogRecord> records = log.GetRecords();
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const engine::LogRecord& record) {
                                return record.Category == "Board"
                                       && record.Level != engine::LogLevel::Info;
                            }),
              1);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, c.Logged), 1);
    EXPECT_EQ(fresh.Report["grains"]["made"], 0);
    auto aside = BoardFile();
    aside += ".bad2";
    ASSERT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(engine::ReadFileText(earlier).Value(), "an earlier bad board");
    if (!folder) {
        EXPECT_EQ(ReadBytes(aside), spoilt);
    }
    // The fresh board was saved at the end, in the file's own place.
    EXPECT_TRUE(std::filesystem::is_regular_file(BoardFile()));
    const Played resumed = Play("", 0, 2, {"--resume"});
    EXPECT_EQ(resumed.Code, 0) << resumed.Err;
}

INSTANTIATE_TEST_SUITE_P(Table, BoardSetAside, testing::ValuesIn(BAD_BOARDS),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST(BoardFile, OpensWhatItSealedAndRefusesEveryDamage) {
    std::vector<uint8_t> board(100000);
    for (size_t i = 0; i < board.size(); ++i) {
        board[i] = static_cast<uint8_t>((i * 2654435761U) >> 13);
    }
    const std::vector<uint8_t> sealed = app::SealBoard(board).Value();
    EXPECT_EQ(app::OpenBoard(sealed).Value(), board);
    for (const size_t cut : {size_t{0}, size_t{10}, size_t{39}, size_t{40}, sealed.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(app::OpenBoard(std::span(sealed).first(cut)));
    }
    for (size_t at = 0; at < sealed.size(); at += 997) {
        std::vector<uint8_t> damaged = sealed;
        damaged[at] ^= 1;
        EXPECT_FALSE(app::OpenBoard(damaged)) << "a flipped bit at " << at;
    }
}

} // namespace
