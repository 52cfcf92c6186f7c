// The game in its window under a virtual X server, played with a real mouse and keyboard through
// xdotool. The drive never sleeps for a guessed while: the game plays in this process, on the main
// thread where SDL and GL must live, and tells after each frame what its store holds; the drive
// runs on a thread of its own and waits for frames, and for what each step caused, before the
// next. Quitting is played on the game as its own process, as a player ends it. A mouse makes no
// second finger (and scripted pointers are pointer 0 only), so the second-finger rule is left to
// the touch area's own tests.

#include "app/GameLoop.h"
#include "app/Program.h"
#include "engine/core/Files.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/Asset.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiRaycaster.h"
#include "engine/ui/UiRect.h"
#include "game/scenes/GameScenes.h"
#include "game/scenes/MainScene.h"
#include "game/state/DataInstance.h"
#include "game/state/StageLoader.h"

#include <fmt/format.h>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/LeakCheckPause.h"
#include "tests/ScopedEnvironment.h"
#include "tests/TestFolder.h"
#include "tests/app/WindowCloseRequest.h"
#include "tests/support/FrameIntervals.h"
#include "tests/support/GameProcess.h"
#include "tests/support/VirtualDisplay.h"

using namespace game;

extern char** environ;

namespace {

using testing_support::FrameTimes;
using testing_support::IntervalsOf;
using testing_support::TestFolder;
using testing_support::VirtualDisplay;
using Clock = std::chrono::steady_clock;

const std::string ASSETS = std::string(SANDPAPER_SOURCE_DIR) + "/assets";
constexpr glm::ivec2 SCREEN{540, 960};
constexpr int PICKED_COLOUR = 2;
// Where the drag runs over the paper, as fractions of its local x and z.
constexpr glm::vec2 DRAG_FROM{0.25f, 0.7f};
constexpr glm::vec2 DRAG_TO{0.75f, 0.3f};
constexpr int DRAG_MOVES = 12;
// The drive quits the game once it is done; the cap only ends a run it failed to quit.
constexpr int FRAME_CAP = 3000;
// Only a failsafe for a game that stopped drawing: the drive waits on frames, not on the clock.
constexpr auto PATIENCE = std::chrono::seconds(60);
// The pour lays its points ten times a second of game time: six frames at the fixed 1/60 s.
constexpr int EMISSION_TICK_FRAMES = 6;
// A pour's ring of grains and their bounce on landing stay this close to the finger's path.
constexpr float PATH_TOLERANCE = 0.3f;
// The pour's points along a stroke lie up to 0.4 world units apart (the spawner's spacing), the
// first one after the press; with the ring's spread, a grain lies this close to each end.
constexpr float POUR_SPACING = 0.5f;

// What the drive needs from the play screen, read from the main scene as the game builds it on a
// screen of the game window's size: window pixels (origin top-left) to aim at, and the board
// points the main camera sees under them.
struct PlayScreenPlan {
    glm::ivec2 Colour{0}; // the centre of colour button PICKED_COLOUR
    glm::ivec2 End{0};
    glm::ivec2 Next{0};
    glm::ivec2 DragFrom{0};
    glm::ivec2 DragTo{0};
    glm::vec3 BoardFrom{0.0f}; // where the camera's ray through DragFrom meets the paper's face
    glm::vec3 BoardTo{0.0f};
    glm::vec2 PaperSize{0.0f}; // the paper covers world x in [-size.x, 0] and z in [0, size.y]
};

glm::ivec2 ScreenToWindowPixel(glm::vec2 screen) {
    return {static_cast<int>(std::lround(screen.x)),
            static_cast<int>(std::lround(static_cast<float>(SCREEN.y) - screen.y))};
}

// The point of the paper's face (the plane y = 0) that the camera sees at the window pixel.
glm::vec3 BoardPointAt(const engine::Camera& camera, glm::ivec2 pixel) {
    const engine::Ray ray =
        camera.ScreenPointToRay(engine::WindowToScreenPoint(glm::vec2(pixel), SCREEN.y));
    return ray.GetPoint(-ray.Origin.y / ray.Direction.y);
}

engine::UiRect* FindRect(std::string_view name) {
    engine::UiRect* found = nullptr;
    engine::SceneRegistry::Get().ForEachActiveComponent([&](engine::Component& component) {
        auto* rect = dynamic_cast<engine::UiRect*>(&component);
        if (rect != nullptr && rect->GetSceneObject().Name == name) {
            found = rect;
        }
        return found == nullptr;
    });
    return found;
}

// Loads the main scene here, without a window, runs one frame so the camera takes its play pose
// and the canvas its layout, and reads the plan off it.
PlayScreenPlan PlanFromMainScene() {
    const engine::ProcessStateGuard restore;

    PlayScreenPlan plan;
    engine::Screen::SetSize(SCREEN);
    velmora::Result<StagesAsset*> stages = StageLoader::Load(ASSETS + "/stages");
    EXPECT_TRUE(stages) << stages.Error().Message;
    if (!stages) {
        return plan;
    }
    engine::SceneRegistry& scenes = engine::SceneRegistry::Get();
    RegisterGameScenes(scenes, **stages, 0);
    const velmora::Result<void> loaded = scenes.Load(MAIN_SCENE);
    EXPECT_TRUE(loaded) << loaded.Error().Message;
    {
        app::GameLoop loop;
        loop.RunFrame({}, 1.0f / 60.0f);
    }
    const DataAsset& stage = *(*stages)->Stages[0];
    plan.PaperSize = glm::vec2(static_cast<float>(stage.Width), static_cast<float>(stage.Height))
                     / game::CELLS_PER_UNIT;

    const auto centreOf = [](const std::string& name) {
        const engine::UiRect* control = FindRect(name);
        EXPECT_NE(control, nullptr) << "no control is named " << name;
        if (control == nullptr) {
            return glm::ivec2(0);
        }
        const auto corners = control->GetWorldCorners();
        const engine::Canvas* canvas = engine::Canvas::FindNearest(control->GetSceneObject());
        return ScreenToWindowPixel(
            engine::GetScreenPoint(canvas->GetRootCanvas(), (corners[0] + corners[2]) * 0.5f));
    };
    plan.Colour = centreOf("Color" + std::to_string(PICKED_COLOUR));
    plan.End = centreOf("End");
    plan.Next = centreOf("Next");
    const engine::Camera* camera = engine::Camera::GetMain();
    EXPECT_NE(camera, nullptr);
    if (camera == nullptr) {
        return plan;
    }

    // The paper lies turned: its local x runs along world -x.
    const auto onWindow = [&](glm::vec2 fraction) {
        const glm::vec3 world(-fraction.x * plan.PaperSize.x, 0.0f, fraction.y * plan.PaperSize.y);
        return ScreenToWindowPixel(glm::vec2(camera->WorldToScreenPoint(world)));
    };
    plan.DragFrom = onWindow(DRAG_FROM);
    plan.DragTo = onWindow(DRAG_TO);
    plan.BoardFrom = BoardPointAt(*camera, plan.DragFrom);
    plan.BoardTo = BoardPointAt(*camera, plan.DragTo);
    return plan;
}

// The built game, run as its own process in a window on the display: SDL and GL stay on that
// process's main thread, and the test drives the window from outside as a player would.
class GameProcess {
public:
    GameProcess(const std::string& display, const TestFolder& folder,
                const std::vector<std::string>& arguments) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        // SDL's and Mesa's allocations that live to the end of the process are not ours to check.
        const std::vector<std::string> overrides{
            "DISPLAY=" + display,
            "SDL_VIDEODRIVER=x11",
            "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0",
            "XDG_DATA_HOME=" + folder.Path().string(),
            "XDG_CACHE_HOME=" + folder.Path().string(),
        };
        std::vector<std::string> environment = overrides;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry(*variable);
            const bool overridden =
                std::any_of(overrides.begin(), overrides.end(), [&entry](const std::string& mine) {
                    return entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
                });
            if (!overridden) {
                environment.push_back(entry);
            }
        }
        _logPath = (folder / "game.log").string();
        _pid = testing_support::StartProcess(SANDPAPER_GAME, arguments, std::move(environment),
                                             _logPath);
    }

    ~GameProcess() {
        if (_pid > 0 && !_exitCode) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }

    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    bool Started() const { return _pid > 0; }

    pid_t GetPid() const { return _pid; }

    bool IsRunning() {
        Reap(WNOHANG);
        return _pid > 0 && !_exitCode;
    }

    // Waits up to the time given for the game to end by itself; its exit code, if it did.
    std::optional<int> WaitForExit(std::chrono::milliseconds patience) {
        const Clock::time_point deadline = Clock::now() + patience;
        while (IsRunning() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return _exitCode;
    }

    std::string Log() const {
        const velmora::Result<std::string> text = engine::ReadFileText(_logPath);
        return text ? *text : std::string();
    }

private:
    void Reap(int options) {
        int status = 0;
        if (_pid > 0 && !_exitCode && waitpid(_pid, &status, options) == _pid) {
            _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }

    pid_t _pid = -1;
    std::optional<int> _exitCode;
    std::string _logPath;
};

std::string RunCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        pclose(pipe);
    }
    return output;
}

struct GrainRow {
    int Colour = 0;
    glm::vec3 World{0.0f};
};

std::vector<GrainRow> ParseGrains(const std::string& csv) {
    std::vector<GrainRow> grains;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line); // header
    while (std::getline(lines, line)) {
        GrainRow grain;
        long long entity = 0;
        int stuck = 0;
        char comma = 0;
        std::istringstream fields(line);
        fields >> entity >> comma >> stuck >> comma >> grain.Colour >> comma >> grain.World.x
            >> comma >> grain.World.y >> comma >> grain.World.z;
        grains.push_back(grain);
    }
    return grains;
}

// What the game's store held after one frame.
struct GameState {
    int Frame = -1;
    int Stage = -1;
    int Colour = -1;
    bool End = false;
    float EndInterp = 0.0f;
};

// Runs xdotool on the display; WINDOW in the arguments stands for the window's id.
bool RunXdotool(const std::string& display, const std::string& window, std::string arguments) {
    for (size_t at = arguments.find("WINDOW"); at != std::string::npos;
         at = arguments.find("WINDOW")) {
        arguments.replace(at, 6, window);
    }
    return std::system(("DISPLAY=" + display + " xdotool " + arguments).c_str()) == 0;
}

// The id of the window that the process shows, or empty. By the process, not by the title: a
// process whose locale the Java VM has set names its next windows in an encoding that xdotool's
// title search cannot read.
std::string FindGameWindow(const std::string& display, pid_t process) {
    std::string window;
    std::istringstream ids(RunCommand(fmt::format(
        "DISPLAY={} xdotool search --onlyvisible --pid {} 2>/dev/null", display, process)));
    ids >> window;
    return window;
}

// The game played in a window of this process: the program on the calling thread (the main one,
// where SDL and GL live), the drive on a thread of its own that waits on the frames the program
// reports. Whatever the drive does, it ends by pressing Escape, which quits the game.
class WindowedGame {
public:
    explicit WindowedGame(std::string display)
        : _display(std::move(display)) {}

    // Plays with the arguments while the drive runs; the program's exit code.
    int Play(const std::vector<std::string>& arguments,
             const std::function<void(WindowedGame&)>& drive) {
        std::thread driver([this, &drive] {
            if (FindWindow()) {
                drive(*this);
                // Over the window, then the key: with no window manager, keys go where it is.
                Drive("mousemove --window WINDOW 5 5 key Escape");
            }
        });
        std::ostringstream out;
        std::ostringstream err;
        app::RunObservers observers;
        observers.AfterEachFrame = [this](int frame) {
            Observe(frame);
        };
        observers.BeforeSleep = [this](int lastFrame) {
            {
                const std::lock_guard lock(_mutex);
                _asleepAfter = lastFrame;
            }
            _changed.notify_all();
        };
        const int code = app::RunProgram(arguments, out, err, observers);
        {
            const std::lock_guard lock(_mutex);
            _ended = true;
        }
        _changed.notify_all();
        driver.join();
        Errors = err.str();
        return code;
    }

    // Waits until the store, after some frame, meets the condition; false when the game ended
    // first (or stopped drawing for the whole failsafe).
    bool WaitFor(const std::function<bool(const GameState&)>& condition) {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, PATIENCE, [&] { return _ended || condition(_last); });
        return condition(_last);
    }

    // Waits until the game stops drawing to wait for input; the last frame it drew, if it did.
    std::optional<int> WaitForSleep() {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, PATIENCE, [&] { return _ended || _asleepAfter.has_value(); });
        return _asleepAfter;
    }

    // The store after every frame so far.
    std::vector<GameState> History() {
        const std::lock_guard lock(_mutex);
        return _history;
    }

    bool WaitFrames(int count) {
        const int from = Last().Frame;
        return WaitFor(
            [from, count](const GameState& state) { return state.Frame >= from + count; });
    }

    GameState Last() {
        const std::lock_guard lock(_mutex);
        return _last;
    }

    bool Drive(const std::string& arguments) const {
        return RunXdotool(_display, _window, arguments);
    }

    // A press and a release a few frames apart, at a window pixel.
    bool Tap(glm::ivec2 at) {
        const bool pressed =
            Drive(fmt::format("mousemove --window WINDOW {} {} mousedown 1", at.x, at.y));
        WaitFrames(2);
        return Drive("mouseup 1") && pressed && WaitFrames(2);
    }

    std::string Errors; // what the program wrote to its standard error

private:
    // Main thread, after each frame.
    void Observe(int frame) {
        GameState state;
        state.Frame = frame;
        if (const auto* data = engine::SceneRegistry::Get().FindFirstObjectOfType<DataInstance>()) {
            state.Stage = data->GetStageIndex();
            state.Colour = data->ColorIndex;
            state.End = data->End();
            state.EndInterp = data->EndInterp;
        }
        {
            const std::lock_guard lock(_mutex);
            _last = state;
            _history.push_back(state);
            _asleepAfter.reset();
        }
        _changed.notify_all();
    }

    // The window is shown from the first frame on; xdotool is asked until it sees it (the game
    // may already sleep, drawing nothing, by then).
    bool FindWindow() {
        const Clock::time_point deadline = Clock::now() + PATIENCE;
        if (WaitFrames(1)) {
            while (Clock::now() < deadline) {
                _window = FindGameWindow(_display, getpid());
                if (!_window.empty()) {
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        ADD_FAILURE() << "the game's window never showed";
        return false;
    }

    std::string _display;
    std::string _window;
    std::mutex _mutex;
    std::condition_variable _changed;
    GameState _last;
    std::vector<GameState> _history;
    std::optional<int> _asleepAfter; // set while the game sleeps after that frame
    bool _ended = false;
};

// A folder for the whole test process, removed when it ends: the virtual screen's file, and the
// data and cache folders of the games played here.
const std::filesystem::path& ProcessFolder() {
    static const std::filesystem::path folder = [] {
        const char* root = std::getenv("SANDPAPER_TEST_TMP");
        std::filesystem::path made =
            std::filesystem::path(root != nullptr ? root : "/tmp/sandpaper-tests")
            / fmt::format("PlayScreenWindowTest.{}", getpid());
        std::filesystem::create_directories(made / "screen");
        return made;
    }();

    static struct RemovedAtExit {
        ~RemovedAtExit() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removed;

    return folder;
}

// One virtual X server for every test here, started at the first and stopped with the process:
// libX11 keeps for the process what it looked up on the first server, and a window that a later
// game in this process opened on a second server got names no tool could read.
VirtualDisplay& SharedDisplay() {
    static VirtualDisplay display(ProcessFolder() / "screen");
    return display;
}

// The shared X server's display made this process's own while a test runs, and the process's
// data and cache folders those of the games it plays (never the user's).
class PlayScreenWindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/xdotool", X_OK) != 0) {
            GTEST_SKIP() << "xdotool is not installed (tools/install-deps installs it)";
        }
        _display = &SharedDisplay();
        if (!_display->Problem.empty()) {
            GTEST_SKIP() << "no virtual X server: " << _display->Problem;
        }
        _environment.Set("DISPLAY", _display->Name.c_str());
        _environment.Set("SDL_VIDEODRIVER", "x11");
        _environment.Set("XDG_DATA_HOME", (ProcessFolder() / "data").c_str());
        _environment.Set("XDG_CACHE_HOME", (ProcessFolder() / "cache").c_str());
    }

    // The game's arguments for a window of the plan's size, at a fixed frame time so that frames
    // and game time agree whatever the machine's load.
    std::vector<std::string> GameArguments(std::vector<std::string> outputs) const {
        std::vector<std::string> arguments{"--assets",  ASSETS,
                                           "--stage",   "0",
                                           "--frames",  std::to_string(FRAME_CAP),
                                           "--size",    fmt::format("{}x{}", SCREEN.x, SCREEN.y),
                                           "--seed",    "1",
                                           "--threads", "2",
                                           "--dt",      "0.016666668"};
        arguments.insert(arguments.end(), outputs.begin(), outputs.end());
        return arguments;
    }

    // Waits up to ten seconds for the game's window (the game as its own process) to be shown and
    // to show its first frame: from then on the game takes input every frame.
    bool WaitForFirstFrame(GameProcess& game) {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        std::optional<glm::ivec2> centre;
        while (game.IsRunning() && Clock::now() < deadline) {
            if (!centre) {
                _window = FindGameWindow(_display->Name, game.GetPid());
                if (!_window.empty()) {
                    centre = WindowCentre();
                }
            }
            if (centre && _display->IsLit(*centre)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    bool Drive(const std::string& arguments) const {
        return RunXdotool(_display->Name, _window, arguments);
    }

    const std::string& DisplayName() const { return _display->Name; }

    const std::string& GameWindow() const { return _window; }

    const TestFolder& Folder() const { return _folder; }

private:
    // The window's centre on the screen; with no window manager, nothing moves it.
    glm::ivec2 WindowCentre() const {
        std::istringstream shell(RunCommand("DISPLAY=" + _display->Name
                                            + " xdotool getwindowgeometry --shell " + _window));
        std::map<std::string, int> values;
        std::string line;
        while (std::getline(shell, line)) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) {
                values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
            }
        }
        return glm::ivec2(values["X"], values["Y"])
               + glm::ivec2(values["WIDTH"], values["HEIGHT"]) / 2;
    }

    // SDL's D-Bus link and Mesa's X11 driver keep allocations to the end of the process.
    testing_support::LeakCheckPause _leaksNotChecked;
    TestFolder _folder;
    VirtualDisplay* _display = nullptr;
    testing_support::ScopedEnvironment _environment; // the test's own, put back after it
    std::string _window;
};

TEST_F(PlayScreenWindowTest, PickedColourAndDraggedPourReachTheStore) {
    const PlayScreenPlan plan = PlanFromMainScene();
    ASSERT_FALSE(HasFailure());
    SCOPED_TRACE(fmt::format("colour at ({}, {}), drag ({}, {}) to ({}, {})", plan.Colour.x,
                             plan.Colour.y, plan.DragFrom.x, plan.DragFrom.y, plan.DragTo.x,
                             plan.DragTo.y));
    const std::string report = (Folder() / "report.json").string();
    const std::string grains = (Folder() / "grains.csv").string();
    WindowedGame game(DisplayName());
    const int code = game.Play(
        GameArguments({"--report", report, "--grains", grains}), [&plan](WindowedGame& play) {
            EXPECT_TRUE(play.Tap(plan.Colour));
            EXPECT_TRUE(
                play.WaitFor([](const GameState& state) { return state.Colour == PICKED_COLOUR; }));
            // Held still long enough for the pour to start, then each move in a frame of its
            // own, then held at the end until the pour has reached it.
            EXPECT_TRUE(play.Drive(fmt::format("mousemove --window WINDOW {} {} mousedown 1",
                                               plan.DragFrom.x, plan.DragFrom.y)));
            play.WaitFrames(EMISSION_TICK_FRAMES + 2);
            for (int i = 1; i <= DRAG_MOVES; ++i) {
                const glm::vec2 at =
                    glm::mix(glm::vec2(plan.DragFrom), glm::vec2(plan.DragTo),
                             static_cast<float>(i) / static_cast<float>(DRAG_MOVES));
                EXPECT_TRUE(play.Drive(fmt::format("mousemove --window WINDOW {} {}",
                                                   std::lround(at.x), std::lround(at.y))));
                play.WaitFrames(2);
            }
            play.WaitFrames(EMISSION_TICK_FRAMES + 2);
            EXPECT_TRUE(play.Drive("mouseup 1"));
            play.WaitFrames(2);
        });
    ASSERT_EQ(code, 0) << game.Errors;

    const velmora::Result<std::string> reportText = engine::ReadFileText(report);
    ASSERT_TRUE(reportText) << reportText.Error().Message;
    const auto summary = nlohmann::json::parse(*reportText);
    EXPECT_EQ(summary["color_index"], PICKED_COLOUR);
    EXPECT_FALSE(summary["end"].get<bool>());
    EXPECT_GT(summary["grains"]["made"].get<int>(), 0);

    const velmora::Result<std::string> grainsText = engine::ReadFileText(grains);
    ASSERT_TRUE(grainsText) << grainsText.Error().Message;
    const std::vector<GrainRow> rows = ParseGrains(*grainsText);
    ASSERT_FALSE(rows.empty());
    // Every grain lies on the paper, near the board path under the drag, in the picked colour;
    // together they run from the press to the release.
    const glm::vec2 from(plan.BoardFrom.x, plan.BoardFrom.z);
    const glm::vec2 to(plan.BoardTo.x, plan.BoardTo.z);
    float nearFrom = glm::distance(from, to);
    float nearTo = nearFrom;
    for (const GrainRow& grain : rows) {
        const glm::vec2 at(grain.World.x, grain.World.z);
        SCOPED_TRACE(fmt::format("grain at ({}, {})", at.x, at.y));
        EXPECT_EQ(grain.Colour, PICKED_COLOUR);
        EXPECT_GE(at.x, -plan.PaperSize.x);
        EXPECT_LE(at.x, 0.0f);
        EXPECT_GE(at.y, 0.0f);
        EXPECT_LE(at.y, plan.PaperSize.y);
        const float along =
            std::clamp(glm::dot(at - from, to - from) / glm::dot(to - from, to - from), 0.0f, 1.0f);
        EXPECT_LT(glm::distance(at, glm::mix(from, to, along)), PATH_TOLERANCE);
        nearFrom = std::min(nearFrom, glm::distance(at, from));
        nearTo = std::min(nearTo, glm::distance(at, to));
    }
    EXPECT_LT(nearFrom, POUR_SPACING);
    EXPECT_LT(nearTo, POUR_SPACING);
}

// A tap on the colour row a few frames after Next, where Next stood a moment ago: it picks the
// colour, and never presses the Next that is fading out.
class TapAfterNext : public PlayScreenWindowTest, public testing::WithParamInterface<int> {};

TEST_P(TapAfterNext, PicksTheColourAndStaysOnTheStage) {
    const int framesAfterNext = GetParam();
    const PlayScreenPlan plan = PlanFromMainScene();
    ASSERT_FALSE(HasFailure());
    const std::string report = (Folder() / "report.json").string();
    WindowedGame game(DisplayName());
    const int code = game.Play(GameArguments({"--report", report}), [&plan, framesAfterNext](
                                                                        WindowedGame& play) {
        EXPECT_TRUE(play.Tap(plan.End));
        ASSERT_TRUE(play.WaitFor([](const GameState& state) { return state.EndInterp >= 1.0f; }));
        EXPECT_TRUE(play.Tap(plan.Next));
        ASSERT_TRUE(play.WaitFor([](const GameState& state) { return state.Stage == 1; }));
        const int nextFrame = play.Last().Frame;
        play.WaitFor(
            [&](const GameState& state) { return state.Frame >= nextFrame + framesAfterNext; });
        EXPECT_TRUE(play.Tap(plan.Colour));
        // Whatever the tap did has shown in the store by now.
        play.WaitFrames(3);
        const GameState after = play.Last();
        EXPECT_EQ(after.Stage, 1) << "the tap pressed Next";
        EXPECT_EQ(after.Colour, PICKED_COLOUR) << "the tap was lost";
    });
    ASSERT_EQ(code, 0) << game.Errors;
    const auto summary = nlohmann::json::parse(*engine::ReadFileText(report));
    EXPECT_EQ(summary["stage_index"], 1);
    EXPECT_EQ(summary["color_index"], PICKED_COLOUR);
}

// Next's fade lasts 0.35 s: 21 frames at 1/60 s.
INSTANTIATE_TEST_SUITE_P(FramesAfterNext, TapAfterNext, testing::Values(1, 6, 12, 18),
                         [](const auto& tested) { return fmt::format("{}Frames", tested.param); });

void Report(const std::string& what, const FrameTimes& times) {
    const std::string line =
        fmt::format("{}: {} frames, frame time p50 {:.1f} ms, p95 {:.1f} ms, p99 {:.1f} ms, max "
                    "{:.1f} ms",
                    what, times.Frames, times.P50, times.P95, times.P99, times.Max);
    std::cout << line << std::endl;
    testing::Test::RecordProperty(what, line);
}

// The glue off (so all the sand runs off in the turn), a second of back-and-forth strokes over the
// paper, then End: the frames of the pour and of the turn, as the window paced them. Their times
// are reported; a speed goal is the benchmarks' to measure, but paced frames never come faster
// than the display shows them.
TEST_F(PlayScreenWindowTest, FramesComeAtTheDisplaysPaceWhilePouringAndTurning) {
    const PlayScreenPlan plan = PlanFromMainScene();
    ASSERT_FALSE(HasFailure());
    const std::string report = (Folder() / "report.json").string();
    const std::string timings = (Folder() / "timings.csv").string();
    int pourFrom = 0;
    int pourTo = 0;
    int endFrame = 0;
    WindowedGame game(DisplayName());
    const int code = game.Play(
        GameArguments({"--report", report, "--timings", timings}), [&](WindowedGame& play) {
            EXPECT_TRUE(play.Drive("mousemove --window WINDOW 5 5 key space"));
            play.WaitFrames(2);
            EXPECT_TRUE(play.Drive(fmt::format("mousemove --window WINDOW {} {} mousedown 1",
                                               plan.DragFrom.x, plan.DragFrom.y)));
            play.WaitFrames(1);
            pourFrom = play.Last().Frame;
            for (int i = 0; i < 60; ++i) {
                const float t = static_cast<float>(i % 20) / 10.0f;
                const glm::vec2 at = glm::mix(glm::vec2(plan.DragFrom), glm::vec2(plan.DragTo),
                                              t <= 1.0f ? t : 2.0f - t);
                EXPECT_TRUE(play.Drive(fmt::format("mousemove --window WINDOW {} {}",
                                                   std::lround(at.x), std::lround(at.y))));
                play.WaitFrames(1);
            }
            pourTo = play.Last().Frame;
            EXPECT_TRUE(play.Drive("mouseup 1"));
            play.WaitFrames(2);
            EXPECT_TRUE(play.Tap(plan.End));
            endFrame = play.Last().Frame;
            EXPECT_TRUE(
                play.WaitFor([](const GameState& state) { return state.EndInterp >= 1.0f; }));
            EXPECT_TRUE(play.WaitForSleep()); // the loose sand has run off
        });
    ASSERT_EQ(code, 0) << game.Errors;
    const auto summary = nlohmann::json::parse(*engine::ReadFileText(report));
    ASSERT_TRUE(summary["window"].is_object());
    const std::string pacing = summary["window"]["pacing"];
    EXPECT_TRUE(pacing == "vsync" || pacing == "timer") << pacing;
    const double periodMs = 1000.0 / summary["window"]["refresh_rate"].get<double>();
    EXPECT_GT(summary["grains"]["made"].get<int>(), 100);

    const std::string csv = *engine::ReadFileText(timings);
    const FrameTimes pour = IntervalsOf(csv, pourFrom, pourTo);
    const FrameTimes turn = IntervalsOf(csv, endFrame, summary["frames"].get<int>());
    Report(fmt::format("pouring ({} paced)", pacing), pour);
    Report(fmt::format("turning ({} paced)", pacing), turn);
    ASSERT_GT(pour.Frames, 30);
    ASSERT_GT(turn.Frames, 30);
    EXPECT_GE(pour.P50, periodMs * 0.9);
    EXPECT_GE(turn.P50, periodMs * 0.9);
}

// Once the paper has turned and the sand has run off, nothing moves: the game stops drawing and
// waits, and the next input wakes it at once (the next frame it draws follows the one it slept
// after); then it falls asleep again.
TEST_F(PlayScreenWindowTest, SleepsOnceNothingMovesAndWakesAtOnceOnInput) {
    const PlayScreenPlan plan = PlanFromMainScene();
    ASSERT_FALSE(HasFailure());
    const std::string report = (Folder() / "report.json").string();
    WindowedGame game(DisplayName());
    const int code = game.Play(GameArguments({"--report", report}), [&](WindowedGame& play) {
        EXPECT_TRUE(play.Tap(plan.End));
        const std::optional<int> asleep = play.WaitForSleep();
        ASSERT_TRUE(asleep);
        const GameState before = play.Last();
        EXPECT_EQ(before.Frame, *asleep);
        EXPECT_EQ(before.EndInterp, 1.0f) << "it slept with the paper still turning";
        const Clock::time_point pressed = Clock::now();
        ASSERT_TRUE(play.Drive("mousemove --window WINDOW 5 5 key a"));
        const Clock::time_point sent = Clock::now();
        ASSERT_TRUE(play.WaitFor([&](const GameState& state) { return state.Frame > *asleep; }));
        // From the moment xdotool was started: its own start-up is in it.
        const double wokeMs =
            std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
        std::cout << fmt::format("drawn {:.1f} ms after the key was sent (xdotool took {:.1f} ms)",
                                 wokeMs,
                                 std::chrono::duration<double, std::milli>(sent - pressed).count())
                  << std::endl;
        EXPECT_EQ(play.History()[static_cast<size_t>(*asleep) + 1].Frame, *asleep + 1);
        EXPECT_LT(wokeMs, 500.0); // a failsafe: a sleep that looks for input now and then is late
        EXPECT_TRUE(play.WaitForSleep());
    });
    ASSERT_EQ(code, 0) << game.Errors;
    const auto summary = nlohmann::json::parse(*engine::ReadFileText(report));
    EXPECT_GE(summary["window"]["sleeps"].get<int>(), 2);
    EXPECT_GT(summary["window"]["slept_seconds"].get<double>(), 0.0);
}

// --frames in a window counts the frames slept through at the display's rate: a run asked for a
// second and a half of frames ends by itself about then, though it drew only a few of them.
TEST_F(PlayScreenWindowTest, EndsAfterItsFramesThoughItSleptThroughMost) {
    const std::string report = (Folder() / "report.json").string();
    std::vector<std::string> arguments = GameArguments({"--report", report});
    const auto frames = std::find(arguments.begin(), arguments.end(), "--frames");
    ASSERT_NE(frames, arguments.end());
    *(frames + 1) = "90";
    GameProcess game(DisplayName(), Folder(), arguments);
    ASSERT_TRUE(game.Started());
    const std::optional<int> code = game.WaitForExit(std::chrono::seconds(30));
    ASSERT_TRUE(code) << "the game did not end by itself:\n" << game.Log();
    EXPECT_EQ(*code, 0) << game.Log();
    const auto summary = nlohmann::json::parse(*engine::ReadFileText(report));
    EXPECT_LT(summary["frames"].get<int>(), 90);
    EXPECT_GE(summary["window"]["sleeps"].get<int>(), 1);
    EXPECT_GT(summary["window"]["slept_seconds"].get<double>(), 0.5);
}

// The player quits the game, as its own process: by Escape or by the window's close button, the
// game ends by itself, its outputs written and its preferences saved.
enum class QuitWay {
    Escape,
    CloseButton,
};

void PrintTo(QuitWay way, std::ostream* out) {
    *out << (way == QuitWay::Escape ? "Escape" : "the close button");
}

class GameQuits : public PlayScreenWindowTest, public testing::WithParamInterface<QuitWay> {
protected:
    bool Quit() const {
        if (GetParam() == QuitWay::Escape) {
            return Drive("mousemove --window WINDOW 5 5 key Escape");
        }
        return testing_support::RequestWindowClose(DisplayName(), std::stoull(GameWindow()));
    }
};

TEST_P(GameQuits, WithItsOutputsWrittenAndPreferencesSaved) {
    const std::string report = (Folder() / "report.json").string();
    GameProcess game(DisplayName(), Folder(), GameArguments({"--report", report}));
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(WaitForFirstFrame(game)) << "the game showed no window or drew nothing:\n"
                                         << game.Log();
    ASSERT_TRUE(Quit());
    const std::optional<int> code = game.WaitForExit(std::chrono::seconds(20));
    ASSERT_TRUE(code) << "the game did not quit:\n" << game.Log();
    EXPECT_EQ(*code, 0) << game.Log();
    const velmora::Result<std::string> reportText = engine::ReadFileText(report);
    ASSERT_TRUE(reportText) << reportText.Error().Message;
    EXPECT_LT(nlohmann::json::parse(*reportText)["frames"].get<int>(), FRAME_CAP);
    // The quit goes through the pause that saves the preferences: with nothing changed there is
    // nothing to write, and nothing may fail.
    EXPECT_EQ(game.Log().find("Preferences"), std::string::npos) << game.Log();
}

INSTANTIATE_TEST_SUITE_P(Ways, GameQuits, testing::Values(QuitWay::Escape, QuitWay::CloseButton),
                         [](const auto& tested) {
                             return tested.param == QuitWay::Escape ? "ByEscape"
                                                                    : "ByTheCloseButton";
                         });

} // namespace
