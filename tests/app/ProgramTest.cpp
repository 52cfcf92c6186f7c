/*
 * Plays the whole program from its command line and judges it by what a user would see: the exit
 * code, the text on the two output streams and the files left behind. RunSandpaper calls
 * app::RunProgram inside this process with string streams in place of the real ones, while
 * RunGameProcess starts the built game separately, for the one test that needs an environment of
 * its own. Tests that need files put scripts, copied assets and outputs in a TestFolder, and read
 * the outputs back after the run. Scripts hold one event to a line, opening with the frame it
 * belongs to, and many expected numbers follow from those frames.
 */
#include "app/Program.h"

#include "app/CommandLine.h"
#include "app/InputScript.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/render/Image.h"
#include "engine/render/ui/CanvasDrawing.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/FileSizeLimit.h"
#include "tests/ScopedEnvironment.h"
#include "tests/TestFolder.h"
#include "tests/support/GameProcess.h"

namespace {

using testing_support::TestFolder;

// What one run left behind, kept as plain values so that a test can compare messages to the last
// character.
struct Outcome {
    int Code;
    std::string Out;
    std::string Err;
};

// The arguments start with the first flag, with no program name in front. The run shares this
// process, so environment variables and log sinks set up by a test act on it too.
Outcome RunSandpaper(std::vector<std::string> arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = app::RunProgram(arguments, out, err);
    return {code, out.str(), err.str()};
}

// SANDPAPER_SOURCE_DIR has to be defined by the build as a string literal.
std::string Assets() {
    return std::string(SANDPAPER_SOURCE_DIR) + "/assets";
}

// One command line with a single mistake in it. Arguments may leave out --assets, in which case
// the test adds the shipped ones. ErrorStart is only the beginning of the message, which leaves
// out endings such as the upper limit for --frames.
struct ExitCase {
    const char* Name;
    std::vector<std::string> Arguments;
    int Code;
    const char* ErrorStart; // the one line on standard error
};

// A wrong flag or value gives EXIT_USAGE, while a file that cannot be opened or holds bad content
// gives EXIT_DATA.
TEST(Program, ExitCodesAndTheirMessages) {
    const TestFolder folder;
    // One number after down, where a position needs two, as in "0 down 10 10".
    ASSERT_TRUE(engine::WriteFile(folder / "bad.txt", std::string_view("1 down 5\n")));
    ASSERT_TRUE(engine::WriteFile(folder / "stages.json", std::string_view("{}")));
    const std::string badAssets = folder.Path().string();
    std::filesystem::create_directory(folder / "stages");
    // Well-formed JSON with an empty list, so the BadStages case gets past parsing and fails for
    // having no stage to play.
    ASSERT_TRUE(
        engine::WriteFile(folder / "stages/stages.json", std::string_view("{\"stages\": []}")));
    const std::string headless = "--headless";
    // Built after the files above, since several cases hold paths into the folder. The subfolder
    // "no" is never created, which is what makes the three unwritable outputs fail to open.
    const ExitCase cases[] = {
        {"UnknownFlag",
         {"--bogus"},
         app::EXIT_USAGE,
         "sandpaper: The following argument was not expected: --bogus"},
        {"MissingValue", {headless, "--frames"}, app::EXIT_USAGE, "sandpaper: --frames"},
        {"FramesNotANumber",
         {headless, "--frames", "ten"},
         app::EXIT_USAGE,
         "sandpaper: --frames: 'ten' is not a whole number from 1 to"},
        {"ZeroDeltaTime", {headless, "--dt", "0"}, app::EXIT_USAGE, "sandpaper: --dt: '0' is not"},
        {"EmptyFrames",
         {headless, "--frames", ""},
         app::EXIT_USAGE,
         "sandpaper: --frames: the value is empty"},
        {"EmptyReport",
         {headless, "--report", ""},
         app::EXIT_USAGE,
         "sandpaper: --report: the value is empty"},
        {"EmptySeed",
         {headless, "--seed", "", "--frames", "1"},
         app::EXIT_USAGE,
         "sandpaper: --seed: the value is empty"},
        {"BadSize",
         {headless, "--size", "540by960"},
         app::EXIT_USAGE,
         "sandpaper: --size: '540by960' is not WIDTHxHEIGHT"},
        {"NegativeSeed", {headless, "--seed", "-3"}, app::EXIT_USAGE, "sandpaper: --seed: '-3'"},
        {"UnknownScene",
         {headless, "--scene", "moon"},
         app::EXIT_USAGE,
         "sandpaper: --scene: no scene is named 'moon'"},
        {"StageOutOfRange",
         {headless, "--stage", "500"},
         app::EXIT_USAGE,
         "sandpaper: --stage: there is no stage 500"},
        {"BadInputScript",
         {headless, "--input", (folder / "bad.txt").string()},
         app::EXIT_DATA,
         "sandpaper: "},
        {"MissingInputScript",
         {headless, "--input", (folder / "none.txt").string()},
         app::EXIT_DATA,
         "sandpaper: --input: cannot open"},
        {"BadStages",
         {headless, "--assets", badAssets},
         app::EXIT_DATA,
         "sandpaper: stages.json: field 'stages' lists no stage"},
        {"UnwritableReport",
         {headless, "--frames", "1", "--report", (folder / "no/r.json").string()},
         app::EXIT_DATA,
         "sandpaper: --report: cannot open"},
        {"UnwritableScreenshot",
         {headless, "--frames", "1", "--screenshot", (folder / "no/s.png").string()},
         app::EXIT_DATA,
         "sandpaper: --screenshot: cannot open"},
        {"UnwritableAudio",
         {headless, "--frames", "1", "--audio", (folder / "no/s.wav").string()},
         app::EXIT_DATA,
         "sandpaper: --audio: cannot open"},
        {"EmptyAudio",
         {headless, "--audio", ""},
         app::EXIT_USAGE,
         "sandpaper: --audio: the value is empty"},
    };
    for (const ExitCase& c : cases) {
        // Adds the case's name to any failure reported below, as the expectations are the same
        // lines for the whole table.
        SCOPED_TRACE(c.Name);
        std::vector<std::string> arguments = c.Arguments;
        // Without usable assets a run could fail for that reason and hide the mistake under test.
        // BadStages names its own folder and keeps it.
        if (std::find(arguments.begin(), arguments.end(), "--assets") == arguments.end()) {
            // Put in front because MissingValue ends in a bare --frames: appended, "--assets"
            // would follow that flag and the value would no longer be missing at the end of the
            // line.
            arguments.insert(arguments.begin(), {"--assets", Assets()});
        }
        const Outcome outcome = RunSandpaper(arguments);
        EXPECT_EQ(outcome.Code, c.Code);
        EXPECT_TRUE(outcome.Err.starts_with(c.ErrorStart)) << outcome.Err;
        // Exactly one line break means one message on one line, with no usage text or second error
        // after it.
        EXPECT_EQ(std::count(outcome.Err.begin(), outcome.Err.end(), '\n'), 1) << outcome.Err;
    }
}

TEST(Program, WithoutADisplayAWindowedRunSaysSoAndStops) {
    // All three are cleared so that the result does not depend on the desktop the tests run from.
    // SDL_VIDEODRIVER is among them because it can select an SDL driver that needs no display.
    testing_support::ScopedEnvironment noDisplay;
    noDisplay.Set("DISPLAY", nullptr);
    noDisplay.Set("WAYLAND_DISPLAY", nullptr);
    noDisplay.Set("SDL_VIDEODRIVER", nullptr);
    const Outcome outcome = RunSandpaper({"--assets", Assets()});
    EXPECT_EQ(outcome.Code, app::EXIT_USAGE);
    EXPECT_EQ(outcome.Err, "sandpaper: there is no display to open a window on (neither DISPLAY "
                           "nor WAYLAND_DISPLAY is set); run with --headless to play without "
                           "one\n");
    // Still without a display, this follows the advice in the message and shows that it works.
    EXPECT_EQ(RunSandpaper({"--assets", Assets(), "--headless", "--frames", "2"}).Code,
              app::EXIT_OK);
}

// That the preferences are saved on quitting is seen by the window tests, whose games run as
// processes of their own: this process keeps its preferences wherever they were first used.
TEST(Program, EscapeQuitsAfterItsFrameWithTheOutputsWritten) {
    const TestFolder folder;
    const auto script = folder / "quit.txt";
    // The number opening a line is the frame of its event: Escape arrives in frame 5, and End
    // would arrive in frame 9.
    ASSERT_TRUE(engine::WriteFile(script, std::string_view("5 key Escape\n9 click End\n")));
    const Outcome outcome =
        RunSandpaper({"--headless", "--no-render", "--assets", Assets(), "--frames", "100",
                      "--input", script.string(), "--report", (folder / "r.json").string()});
    // Stops the test here on failure, since the report read next might not exist.
    ASSERT_EQ(outcome.Code, app::EXIT_OK) << outcome.Err;
    const auto report = nlohmann::json::parse(*engine::ReadFileText(folder / "r.json"));
    // Frames count from 0 and the one that takes Escape is finished, so frames 0 to 5 make six of
    // the 100 asked for.
    EXPECT_EQ(report["frames"], 6);
    EXPECT_EQ(report["end"], false);
    EXPECT_EQ(report["input_events"]["undelivered"], 1); // End came after the quit
}

TEST(Program, BadScriptLineIsNamedWithFileAndLine) {
    const TestFolder folder;
    const auto script = folder / "strokes.txt";
    // The first line is valid and the second is not, so the expected number 2 shows that lines are
    // counted from 1 and that good ones count as well.
    ASSERT_TRUE(engine::WriteFile(script, std::string_view("0 down 1 1\n4 jump\n")));
    const Outcome outcome =
        RunSandpaper({"--headless", "--assets", Assets(), "--input", script.string()});
    EXPECT_EQ(outcome.Code, app::EXIT_DATA);
    // The script's path is printed as it was given, followed by the line, without the "--input:"
    // that starts the messages about opening the file.
    EXPECT_EQ(outcome.Err, "sandpaper: " + script.string() + ":2: unknown event 'jump'\n");
}

TEST(Program, ListStagesPrintsIndexAndName) {
    const Outcome outcome = RunSandpaper({"--list-stages", "--assets", Assets()});
    ASSERT_EQ(outcome.Code, app::EXIT_OK) << outcome.Err;
    std::istringstream lines(outcome.Out);
    std::string line;
    int index = 0;
    // The index counts the lines and is also the number expected at the start of the next one, so
    // a gap or a wrong order fails.
    for (; std::getline(lines, line); ++index) {
        EXPECT_TRUE(line.starts_with(std::to_string(index) + " ")) << line;
        // Longer than the number and its space, so the name is not empty: for stage 0 the line
        // must have more than 2 characters.
        EXPECT_GT(line.size(), std::to_string(index).size() + 1);
    }
    // A lower bound rather than an exact count, so stages can be added without changing the test.
    EXPECT_GE(index, 8);
}

TEST(Program, HeadlessRunWritesReportTimingsAndGrains) {
    const TestFolder folder;
    const auto script = folder / "play.txt";
    // Paused from frame 3 until frame 7, and End set for frame 200 of a run that has only 120. No
    // stroke is played, so no sand is poured.
    ASSERT_TRUE(engine::WriteFile(script, std::string_view("3 pause\n7 resume\n200 click End\n")));
    const Outcome outcome = RunSandpaper(
        {"--headless", "--assets", Assets(), "--frames", "120", "--seed", "9", "--stage", "2",
         "--threads", "3", "--input", script.string(), "--report", (folder / "r.json").string(),
         "--timings", (folder / "t.csv").string(), "--grains", (folder / "g.csv").string()});
    ASSERT_EQ(outcome.Code, app::EXIT_OK) << outcome.Err;

    const auto report = nlohmann::json::parse(*engine::ReadFileText(folder / "r.json"));
    EXPECT_EQ(report["frames"], 120);
    EXPECT_EQ(report["seed"], 9);
    EXPECT_EQ(report["threads"], 3);
    EXPECT_EQ(report["scene"], "main");
    EXPECT_EQ(report["stage_index"], 2);
    EXPECT_FALSE(report["stage_name"].get<std::string>().empty());
    EXPECT_EQ(report["end"], false);
    // Frames 3, 4, 5 and 6: the pause takes effect in its own frame, and the frame of the resume
    // already plays.
    EXPECT_EQ(report["paused_frames"], 4);
    // The pause and the resume. The click on End lies past the last frame and is counted as
    // undelivered instead.
    EXPECT_EQ(report["input_events"]["delivered"], 2);
    EXPECT_EQ(report["input_events"]["undelivered"], 1);
    for (const char* field : {"made", "alive", "stuck", "destroyed"}) {
        EXPECT_TRUE(report["grains"][field].is_number_integer()) << field;
    }
    // Real times differ from machine to machine, so only the order that percentiles must have is
    // checked.
    for (const char* phase :
         {"input", "simulation", "render", "end_frame", "frame", "wait", "present", "interval"}) {
        const auto& timing = report["timings_ms"][phase];
        EXPECT_LE(timing["p50"].get<double>(), timing["p95"].get<double>()) << phase;
        EXPECT_LE(timing["p95"].get<double>(), timing["p99"].get<double>()) << phase;
        EXPECT_LE(timing["p99"].get<double>(), timing["max"].get<double>()) << phase;
    }
    // Headless, nothing waits for a turn or shows a frame, and frames follow each other at once.
    EXPECT_EQ(report["timings_ms"]["present"]["max"], 0.0);
    // An interval runs from one frame to the next and so includes the frame's own work. Its mean
    // can be equal or larger, never smaller.
    EXPECT_GE(report["timings_ms"]["interval"]["mean"].get<double>(),
              report["timings_ms"]["frame"]["mean"].get<double>());
    // The report is const, so looking up a field cannot add a null for it; the run itself has to
    // have written these as null.
    EXPECT_TRUE(report["window"].is_null());
    EXPECT_TRUE(report["sound"]["device"].is_null());

    const std::string timings = *engine::ReadFileText(folder / "t.csv");
    // Only the two ends of the header are fixed, which leaves the phase columns between them free
    // to change.
    EXPECT_TRUE(timings.starts_with("frame,alive,stuck,awake,input_ms,"));
    EXPECT_NE(timings.find(",frame_ms,wait_ms,present_ms,interval_ms\n"), std::string::npos);
    // One header line and 120 frames, the four paused ones included.
    EXPECT_EQ(std::count(timings.begin(), timings.end(), '\n'), 121);
    // With no sand poured the file is its header alone, so this comparison also fixes the names
    // and order of the columns.
    EXPECT_EQ(*engine::ReadFileText(folder / "g.csv"),
              "entity,stuck,color_index,world_x,world_y,world_z,local_x,local_y,local_z,world_qw,"
              "world_qx,world_qy,world_qz\n");
}

// A copy of the shipped data whose files a case may try to overwrite.
void CopyAssets(const TestFolder& folder) {
    // Without a recursive option this creates the target folder and copies the files directly
    // inside, not any subfolders. They are real copies, so a run that did overwrite one would not
    // touch the shipped data.
    std::filesystem::copy(Assets() + "/stages", folder / "stages");
    std::filesystem::create_directory(folder / "fonts");
    // The font may come from wherever the lookup finds it, but it is stored under the name that
    // the game reads from its assets.
    std::filesystem::copy_file(engine::CanvasDrawing::FindDefaultFontFile(),
                               folder / "fonts" / "DejaVuSans-Bold.ttf");
}

// Arguments is a function because its paths are known only once the case has its folder, and
// because a case may need to prepare something there first, such as a link.
struct Clash {
    const char* Name;
    std::function<std::vector<std::string>(const TestFolder&)> Arguments;
    std::string Message; // after "sandpaper: "; {dir} is the test's folder
};

// Outputs that would overwrite an input or each other are refused before the first frame, with
// the usage exit code, and nothing is written.
TEST(Program, OutputsThatWouldDestroyAFileAreRefused) {
    const Clash cases[] = {
        {"ReportIsGrains",
         [](const TestFolder& f) {
             return std::vector<std::string>{"--report", (f / "out").string(), "--grains",
                                             (f / "out").string()};
         },
         "--grains: '{dir}/out' is also the --report file"},
        {"SameFileSpelledTwoWays",
         [](const TestFolder& f) {
             // Both spellings lead to the same file, so comparing the paths as text would miss the
             // clash. The message blames --timings although it comes first here, so the order of
             // the flags does not decide which one is named.
             return std::vector<std::string>{"--timings", (f / "out").string(), "--report",
                                             (f / "stages/../out").string()};
         },
         "--timings: '{dir}/out' is also the --report file"},
        {"ReportIsTheInputScript",
         [](const TestFolder& f) {
             return std::vector<std::string>{"--input", (f / "play.txt").string(), "--report",
                                             (f / "play.txt").string()};
         },
         "--report: '{dir}/play.txt' is the input script (--input), which this run reads"},
        {"GrainsOverTheStageList",
         [](const TestFolder& f) {
             return std::vector<std::string>{"--grains", (f / "stages/stages.json").string()};
         },
         "--grains: '{dir}/stages/stages.json' is 'stages.json' of the stages folder, which this "
         "run reads"},
        {"ScreenshotThroughALinkOntoAMask",
         [](const TestFolder& f) {
             // The link lies outside the stages folder, but writing through it would land on the
             // mask. The message names both: the path as given and the file it leads to.
             std::filesystem::create_symlink(f / "stages/heart.png", f / "picture.png");
             return std::vector<std::string>{"--screenshot", (f / "picture.png").string()};
         },
         "--screenshot: '{dir}/picture.png' is 'heart.png' of the stages folder, which this run "
         "reads"},
        {"TimingsOverTheFont",
         [](const TestFolder& f) {
             return std::vector<std::string>{"--timings",
                                             (f / "fonts/DejaVuSans-Bold.ttf").string()};
         },
         "--timings: '{dir}/fonts/DejaVuSans-Bold.ttf' is the font file, which this run reads"},
        {"AudioIsTheReport",
         [](const TestFolder& f) {
             return std::vector<std::string>{"--report", (f / "out").string(), "--audio",
                                             (f / "out").string()};
         },
         "--audio: '{dir}/out' is also the --report file"},
    };
    for (const Clash& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new folder for each case, so a link or a file left by one cannot affect the next.
        const TestFolder folder;
        CopyAssets(folder);
        ASSERT_TRUE(engine::WriteFile(folder / "play.txt", std::string_view("0 down 10 10\n")));
        std::vector<std::string> arguments = {"--headless", "--assets", folder.Path().string(),
                                              "--frames", "1"};
        // Called before the run, since this is also where a case creates its link.
        const std::vector<std::string> outputs = c.Arguments(folder);
        arguments.insert(arguments.end(), outputs.begin(), outputs.end());
        // The contents are kept from before the run, to show afterwards that the refusal left them
        // unchanged.
        const std::string script = *engine::ReadFileText(folder / "play.txt");
        const std::string list = *engine::ReadFileText(folder / "stages/stages.json");

        const Outcome outcome = RunSandpaper(arguments);

        std::string expected = "sandpaper: " + c.Message + "\n";
        // Replaces the marks one at a time, 5 being the length of "{dir}". The loop ends because
        // the folder's path does not contain the mark itself.
        while (expected.find("{dir}") != std::string::npos) {
            expected.replace(expected.find("{dir}"), 5, folder.Path().string());
        }
        EXPECT_EQ(outcome.Code, app::EXIT_USAGE);
        EXPECT_EQ(outcome.Err, expected);
        EXPECT_FALSE(std::filesystem::exists(folder / "out"));
        EXPECT_EQ(*engine::ReadFileText(folder / "play.txt"), script);
        EXPECT_EQ(*engine::ReadFileText(folder / "stages/stages.json"), list);
        EXPECT_TRUE(engine::DecodeImage(*engine::ReadFileBytes(folder / "stages/heart.png")));
    }
}

// The check comes before the first frame: the report, written first, is never made when the
// timings cannot be.
TEST(Program, UnwritableOutputIsFoundBeforeTheRunPlays) {
    const TestFolder folder;
    // The folder "missing" is never created, while the report's path is a good one: only the
    // timings stand in the way.
    const Outcome outcome = RunSandpaper(
        {"--headless", "--no-render", "--assets", Assets(), "--frames", "60", "--report",
         (folder / "r.json").string(), "--timings", (folder / "missing/t.csv").string()});
    EXPECT_EQ(outcome.Code, app::EXIT_DATA);
    EXPECT_EQ(outcome.Err, "sandpaper: --timings: cannot open '"
                               + (folder / "missing/t.csv").string()
                               + "' for writing: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "r.json"));
}

// One output that cannot be written (a full device) stops none of the others.
TEST(Program, FailedOutputLeavesTheOthersWritten) {
    const TestFolder folder;
    // Linux lets /dev/full be opened but fails writes to it for lack of space. The run therefore
    // passes the check made before the first frame and meets the error only when it writes its
    // outputs.
    const Outcome outcome =
        RunSandpaper({"--headless", "--no-render", "--assets", Assets(), "--frames", "5",
                      "--report", (folder / "r.json").string(), "--timings", "/dev/full",
                      "--grains", (folder / "g.csv").string()});
    EXPECT_EQ(outcome.Code, app::EXIT_DATA);
    EXPECT_EQ(outcome.Err,
              "sandpaper: --timings: cannot write '/dev/full': No space left on device\n");
    EXPECT_EQ(nlohmann::json::parse(*engine::ReadFileText(folder / "r.json"))["frames"], 5);
    EXPECT_TRUE(engine::ReadFileText(folder / "g.csv")->starts_with("entity,stuck,"));
}

// The disk fills up while the timings are written: the old file stays whole, never torn.
TEST(Program, FullDiskLeavesThePreviousOutputWhole) {
    const TestFolder folder;
    // The content to be preserved, short enough to be recognised at once after the failed run.
    ASSERT_TRUE(engine::WriteFile(folder / "t.csv", std::string_view("old timings\n")));
    // Declared outside the block so that the result outlives the limit, which ends before anything
    // is checked.
    Outcome outcome;
    {
        // 300 frames cannot fit in 4096 bytes: a row has at least nine columns, so nine digits,
        // eight commas and a line break, 18 bytes in all, and 300 of them take 5400.
        const testing_support::FileSizeLimit full(4096);
        outcome = RunSandpaper({"--headless", "--no-render", "--assets", Assets(), "--frames",
                                "300", "--timings", (folder / "t.csv").string()});
    }
    EXPECT_EQ(outcome.Code, app::EXIT_DATA);
    EXPECT_EQ(outcome.Err, "sandpaper: --timings: cannot write '" + (folder / "t.csv").string()
                               + "': File too large\n");
    EXPECT_EQ(*engine::ReadFileText(folder / "t.csv"), "old timings\n");
    // The old file is the only entry, so no half-written file was left beside it either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A device named as an output is written into, never replaced: the run must not swap /dev/null
// for a file of grains.
TEST(Program, DevicesAsOutputsAreWrittenStraight) {
    // The report path "-" sends the report to standard output.
    const Outcome outcome =
        RunSandpaper({"--headless", "--no-render", "--assets", Assets(), "--frames", "2",
                      "--grains", "/dev/null", "--report", "-"});
    ASSERT_EQ(outcome.Code, app::EXIT_OK) << outcome.Err;
    // Parsing the whole output also shows that nothing but the report was printed there.
    EXPECT_EQ(nlohmann::json::parse(outcome.Out)["frames"], 2);

    // The keyword struct is needed because a function named stat exists as well and would hide the
    // type.
    struct stat status {};

    ASSERT_EQ(::stat("/dev/null", &status), 0);
    // Still a character device; a new file moved into its place would be a regular one.
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// The script is read with a bound, and only from a plain file: /dev/zero or a pipe would be read
// for ever.
TEST(Program, InputScriptMustBeABoundedPlainFile) {
    const TestFolder folder;
    // Nothing ever opens the other end, so a plain open for reading would wait and the test would
    // hang instead of failing. The kind of file has to be found out first.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    { std::ofstream(folder / "huge.txt").put('#'); }
    // One byte past the bound, the smallest size that is too large. Resizing extends the file with
    // zeros, so the test need not write 64 MiB itself.
    std::filesystem::resize_file(folder / "huge.txt", app::MAX_INPUT_SCRIPT_BYTES + 1);
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "'/dev/zero' is not a plain file"},
        {(folder / "pipe").string(), "'" + (folder / "pipe").string() + "' is not a plain file"},
        {(folder / "huge.txt").string(),
         "'" + (folder / "huge.txt").string() + "' is larger than 67108864 bytes"},
    };
    for (const auto& [script, reason] : cases) {
        SCOPED_TRACE(script);
        const Outcome outcome = RunSandpaper({"--headless", "--no-render", "--assets", Assets(),
                                              "--frames", "1", "--input", script});
        EXPECT_EQ(outcome.Code, app::EXIT_DATA);
        EXPECT_EQ(outcome.Err, "sandpaper: --input: " + reason + "\n");
    }
}

// Runs the built game as its own process with exactly this environment, its output into log;
// the exit code, or -1 when it could not run.
int RunGameProcess(std::vector<std::string> arguments, std::vector<std::string> environment,
                   const std::filesystem::path& log) {
    const pid_t pid = testing_support::StartProcess(SANDPAPER_GAME, std::move(arguments),
                                                    std::move(environment), log);
    int status = 0;
    // A game ended by a signal, as in a crash, also gives -1, since WEXITSTATUS has a meaning only
    // after a normal exit. A real exit code is 0 to 255 and cannot be mistaken for it.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Without HOME there is no folder of the player's own: the run says so, plays, and writes
// nothing into the temporary folder that every user of the machine shares.
TEST(Program, WithoutHomeTheRunSaysItSavesNothing) {
    const TestFolder folder;
    const auto script = folder / "pause.txt";
    ASSERT_TRUE(engine::WriteFile(script, std::string_view("2 pause\n4 resume\n")));
    std::filesystem::create_directory(folder / "tmp");
    // The list is the game's entire environment, so HOME and XDG_DATA_HOME are absent simply by
    // not being added. TMPDIR points to an empty folder of the test, where a stray file would
    // show.
    std::vector<std::string> environment = {"TMPDIR=" + (folder / "tmp").string()};
    // Passed on because the game may need them to find its shared libraries. A variable that is
    // not set here is skipped, as a null value cannot be joined to a string.
    for (const char* variable : {"PATH", "LD_LIBRARY_PATH"}) {
        if (const char* value = std::getenv(variable)) {
            environment.push_back(std::string(variable) + "=" + value);
        }
    }

    const int code = RunGameProcess({"--headless", "--no-render", "--assets", Assets(), "--frames",
                                     "6", "--input", script.string()},
                                    environment, folder / "game.log");

    // Read before the exit code is checked, so that a failure can print what the game said.
    const std::string log = *engine::ReadFileText(folder / "game.log");
    ASSERT_EQ(code, app::EXIT_OK) << log;
    // Searched for rather than compared whole, because the log may hold other lines.
    EXPECT_NE(log.find("preferences are kept for this run only: there is no folder for saved "
                       "data (neither XDG_DATA_HOME nor HOME names an absolute folder)"),
              std::string::npos)
        << log;
    EXPECT_TRUE(std::filesystem::is_empty(folder / "tmp"));
}

// A font file among the assets, cut short as a broken download leaves it: the game says so once
// and plays on without texts.
TEST(Program, DamagedFontIsReportedOnceAndTheGameRuns) {
    const TestFolder folder;
    std::filesystem::copy(Assets() + "/stages", folder / "stages");
    std::filesystem::create_directory(folder / "fonts");
    std::vector<uint8_t> font =
        *engine::ReadFileBytes(engine::CanvasDrawing::FindDefaultFontFile());
    // The file still begins like a font but lacks most of its data, so it is found and opened and
    // fails only when its content is used.
    font.resize(2000);
    const auto fontFile = folder / "fonts" / "DejaVuSans-Bold.ttf";
    ASSERT_TRUE(engine::WriteFile(fontFile, font));
    // Must exist before the run in order to catch its messages. The damage is reported to the log,
    // and the run still succeeds.
    const engine::CaptureSink log;

    const Outcome outcome =
        RunSandpaper({"--headless", "--assets", folder.Path().string(), "--frames", "3",
                      "--screenshot", (folder / "s.png").string()});

    ASSERT_EQ(outcome.Code, app::EXIT_OK) << outcome.Err;
    // Exactly one over three rendered frames: the font is not reported again with each frame.
    EXPECT_EQ(log.Count(engine::LogLevel::Error,
                        fontFile.string() + ": a damaged or unsupported font file"),
              1);
    EXPECT_TRUE(std::filesystem::exists(folder / "s.png"));
}

// Neither call names assets or asks for a headless run, so both have to be answered before a stage
// or a display is needed.
TEST(Program, HelpAndVersionPrintAndSucceed) {
    const Outcome help = RunSandpaper({"--help"});
    EXPECT_EQ(help.Code, app::EXIT_OK);
    EXPECT_NE(help.Out.find("--list-stages"), std::string::npos);
    const Outcome version = RunSandpaper({"--version"});
    EXPECT_EQ(version.Code, app::EXIT_OK);
    EXPECT_EQ(version.Out, app::VersionLine());
}

} // namespace
