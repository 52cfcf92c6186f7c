// The game in its window under a virtual X server, played with a real mouse through xdotool: the
// colour picked on the play screen and the sand poured where the drag went reach the store. A
// mouse makes no second finger (and scripted pointers are pointer 0 only), so the second-finger
// rule is left to the touch area's own tests.

#include "app/GameLoop.h"
#include "engine/core/Files.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/scene/Asset.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiRaycaster.h"
#include "engine/ui/UiRect.h"
#include "game/scenes/GameScenes.h"
#include "game/scenes/MainScene.h"
#include "game/state/StageLoader.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestFolder.h"
#include "tests/VirtualDisplay.h"

extern char** environ;

namespace {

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
// The test closes the game once the drive is done; the cap only ends a run it failed to close.
constexpr int FRAME_CAP = 3000;
// A pour's ring of grains and their bounce on landing stay this close to the finger's path.
constexpr float PATH_TOLERANCE = 0.3f;
// The pour's points along a stroke lie up to 0.4 world units apart (the spawner's spacing), the
// first one after the press; with the ring's spread, a grain lies this close to each end.
constexpr float POUR_SPACING = 0.5f;

// What the drive needs from the play screen, read from the main scene as the game builds it on a
// screen of the game window's size: window pixels (origin top-left) to aim at, and the board
// points the main camera sees under them.
struct PlayScreenPlan {
    glm::ivec2 Colour{0};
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
    struct Restore {
        ~Restore() {
            engine::SceneRegistry::Get().CloseAll();
            engine::AssetStore::Get().Clear();
            engine::Input::Reset();
            engine::Time::Reset();
        }
    } restore;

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
                     / CELLS_PER_UNIT;

    const std::string colourName = "Color" + std::to_string(PICKED_COLOUR);
    const engine::UiRect* colour = FindRect(colourName);
    const engine::Camera* camera = engine::Camera::GetMain();
    EXPECT_NE(colour, nullptr) << "no control is named " << colourName;
    EXPECT_NE(camera, nullptr);
    if (colour == nullptr || camera == nullptr) {
        return plan;
    }
    const auto corners = colour->GetWorldCorners();
    const engine::Canvas* canvas = engine::Canvas::FindNearest(colour->GetSceneObject());
    plan.Colour = ScreenToWindowPixel(
        engine::GetScreenPoint(canvas->GetRootCanvas(), (corners[0] + corners[2]) * 0.5f));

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
        std::vector<std::string> argv{SANDPAPER_GAME};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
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
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, _logPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> argvPointers = Pointers(argv);
        std::vector<char*> environmentPointers = Pointers(environment);
        if (posix_spawn(&_pid, argv[0].c_str(), &files, nullptr, argvPointers.data(),
                        environmentPointers.data())
            != 0) {
            _pid = -1;
        }
        posix_spawn_file_actions_destroy(&files);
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

    bool IsRunning() {
        Reap(WNOHANG);
        return _pid > 0 && !_exitCode;
    }

    // Asks the game to quit as closing its window does (SDL turns SIGTERM into a quit request),
    // and waits for it up to the time given; the exit code, or nothing if it did not end.
    std::optional<int> Close(std::chrono::milliseconds patience) {
        if (IsRunning()) {
            kill(_pid, SIGTERM);
        }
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
    static std::vector<char*> Pointers(std::vector<std::string>& strings) {
        std::vector<char*> pointers;
        for (std::string& text : strings) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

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

class PlayScreenWindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/xdotool", X_OK) != 0) {
            GTEST_SKIP() << "xdotool is not installed (tools/install-deps installs it)";
        }
        std::filesystem::create_directory(_folder / "screen");
        _display = std::make_unique<VirtualDisplay>(_folder / "screen");
        if (!_display->Problem.empty()) {
            GTEST_SKIP() << "no virtual X server: " << _display->Problem;
        }
    }

    // Runs xdotool on the display; WINDOW stands for the game window's id.
    bool Drive(const std::string& arguments) const {
        std::string command = arguments;
        for (size_t at = command.find("WINDOW"); at != std::string::npos;
             at = command.find("WINDOW")) {
            command.replace(at, 6, _window);
        }
        return std::system(Xdotool(command).c_str()) == 0;
    }

    // Waits up to ten seconds for the game's window to be shown and to show its first frame: from
    // then on the game takes input every frame (its scene is loaded before the first frame).
    bool WaitForFirstFrame(GameProcess& game) {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        std::optional<glm::ivec2> centre;
        while (game.IsRunning() && Clock::now() < deadline) {
            if (!centre) {
                std::istringstream ids(
                    RunCommand(Xdotool("search --onlyvisible --name '^Sandpaper$' 2>/dev/null")));
                if (ids >> _window) {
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

    const std::string& DisplayName() const { return _display->Name; }

    const TestFolder& Folder() const { return _folder; }

private:
    std::string Xdotool(const std::string& arguments) const {
        return "DISPLAY=" + _display->Name + " xdotool " + arguments;
    }

    // The window's centre on the screen; with no window manager, nothing moves it.
    glm::ivec2 WindowCentre() const {
        std::istringstream shell(RunCommand(Xdotool("getwindowgeometry --shell " + _window)));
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

    TestFolder _folder;
    std::unique_ptr<VirtualDisplay> _display;
    std::string _window;
};

// The frames are paced by the real clock, so xdotool waits between steps for the game to see
// each one in a frame of its own: a click's press and release, and every move of the drag.
TEST_F(PlayScreenWindowTest, PickedColourAndDraggedPourReachTheStore) {
    const PlayScreenPlan plan = PlanFromMainScene();
    ASSERT_FALSE(HasFailure());
    SCOPED_TRACE(fmt::format("colour at ({}, {}), drag ({}, {}) to ({}, {})", plan.Colour.x,
                             plan.Colour.y, plan.DragFrom.x, plan.DragFrom.y, plan.DragTo.x,
                             plan.DragTo.y));

    const TestFolder& folder = Folder();
    const std::string report = (folder / "report.json").string();
    const std::string grains = (folder / "grains.csv").string();
    GameProcess game(DisplayName(), folder,
                     {"--assets", ASSETS, "--stage", "0", "--frames", std::to_string(FRAME_CAP),
                      "--size", fmt::format("{}x{}", SCREEN.x, SCREEN.y), "--seed", "1",
                      "--threads", "2", "--report", report, "--grains", grains});
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(WaitForFirstFrame(game)) << "the game showed no window or drew nothing:\n"
                                         << game.Log();

    EXPECT_TRUE(Drive(fmt::format("mousemove --window WINDOW {} {} sleep 0.15 mousedown 1 sleep "
                                  "0.15 mouseup 1 sleep 0.15",
                                  plan.Colour.x, plan.Colour.y)));
    std::string drag =
        fmt::format("mousemove --window WINDOW {} {} sleep 0.1 mousedown 1 sleep 0.3",
                    plan.DragFrom.x, plan.DragFrom.y);
    for (int i = 1; i <= DRAG_MOVES; ++i) {
        const glm::vec2 at = glm::mix(glm::vec2(plan.DragFrom), glm::vec2(plan.DragTo),
                                      static_cast<float>(i) / static_cast<float>(DRAG_MOVES));
        drag += fmt::format(" sleep 0.06 mousemove --window WINDOW {} {}", std::lround(at.x),
                            std::lround(at.y));
    }
    EXPECT_TRUE(Drive(drag + " sleep 0.5 mouseup 1 sleep 0.3"));
    ASSERT_TRUE(game.IsRunning()) << "the game ended before the drive did:\n" << game.Log();
    const std::optional<int> code = game.Close(std::chrono::seconds(10));
    ASSERT_TRUE(code) << "the game did not close:\n" << game.Log();
    ASSERT_EQ(*code, 0) << game.Log();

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

} // namespace
