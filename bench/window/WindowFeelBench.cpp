// The game in a real window under a virtual X server (Xvfb), as its own process, the way a
// player's machine runs it: what it costs the machine while the board is idle and while sand pours,
// and how evenly its frames come while pouring and while the paper turns.
//
// BM_WindowIdle: the main scene after a short pour, once the sand has come to rest and nothing is
// touched; the process's CPU time (every thread: the software renderer's, the job workers') over
// IDLE_SECONDS, as a share of one core. Goal: under 2 %.
// BM_WindowPouring: the same window with a script that pours back and forth over the paper, slow
// and fast strokes in turn, glue off; its CPU over the same length of time inside the pour. Then
// End: the loose sand runs off. The frame times (start to start, from --timings) of the pour and
// of the turn, as percentiles.
//
// Flags, before Google Benchmark's own:
//   --threads N         worker threads of the game (default: its own, one per hardware thread)
//   --pour-seconds S    seconds of strokes before End (default 16, at least 14)
//   --out DIR           where the scripts, timings and reports go (default: a temporary folder)

#include "engine/core/Files.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/FrameIntervals.h"
#include "tests/support/GameProcess.h"
#include "tests/support/VirtualDisplay.h"

extern char** environ;

namespace {

using testing_support::FrameTimes;
using testing_support::IntervalsOf;

using Clock = std::chrono::steady_clock;

constexpr double IDLE_SECONDS = 10.0;
constexpr double IDLE_GOAL_PERCENT = 2.0;
// Start-up takes well under this: the measured stretch begins after it, inside the pour.
constexpr double SETTLE_SECONDS = 3.0;
constexpr int FPS = 60;
constexpr int POUR_FROM = 60;    // frames
constexpr int TURN_FRAMES = 300; // the turn and the sand running off
// The idle board: two seconds of strokes, then time for the sand to come to rest.
constexpr int IDLE_POUR_TO = 180;
constexpr double IDLE_FROM_SECONDS = 7.0;
constexpr int SIZE_X = 540;
constexpr int SIZE_Y = 960;

struct BenchOptions {
    std::string Threads;
    double PourSeconds = 16.0;
    std::filesystem::path Out;
};

BenchOptions benchOptions;
std::string loadAverageBefore;

std::string ReadLoadAverage() {
    auto text = engine::ReadFileText("/proc/loadavg");
    if (!text) {
        return "unknown";
    }
    std::istringstream fields(*text);
    std::string one;
    std::string five;
    std::string fifteen;
    fields >> one >> five >> fifteen;
    return fmt::format("{} {} {}", one, five, fifteen);
}

// CPU seconds the process has used so far, all its threads (user and system), or nothing once it
// has gone.
std::optional<double> CpuSeconds(pid_t pid) {
    auto text = engine::ReadFileText(fmt::format("/proc/{}/stat", pid));
    if (!text) {
        return std::nullopt;
    }
    // The command name is in parentheses and may hold spaces: the fields that follow it count
    // from its closing one (utime and stime are the 14th and 15th fields).
    std::istringstream fields(text->substr(text->rfind(')') + 2));
    std::string field;
    double ticks = 0.0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The built game in a window on the display, writing its log to a file. Its data, cache, config
// and pictures folders are its own and new for each game (no board or picture is kept from one
// run to the next, nor written where the user keeps theirs).
class Game {
public:
    Game(const std::string& display, const std::filesystem::path& folder,
         std::vector<std::string> arguments) {
        const std::filesystem::path home = folder / "home";
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        const std::vector<std::pair<std::string, std::string>> own{
            {"DISPLAY", display},
            {"SDL_VIDEODRIVER", "x11"},
            {"HOME", home.string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_PICTURES_DIR", (home / "pictures").string()}};
        std::vector<std::string> environment;
        for (const auto& [name, value] : own) {
            environment.push_back(name + "=" + value);
        }
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry(*variable);
            const std::string name = entry.substr(0, entry.find('='));
            if (std::none_of(own.begin(), own.end(),
                             [&name](const auto& pair) { return pair.first == name; })) {
                environment.push_back(entry);
            }
        }
        arguments.emplace_back("--fresh");
        _pid = testing_support::StartProcess(SANDPAPER_GAME, std::move(arguments),
                                             std::move(environment), folder / "game.log");
        Started = Clock::now();
    }

    ~Game() {
        if (_pid > 0 && !_ended) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }

    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    pid_t GetPid() const { return _pid; }

    // The exit code once the game ends by itself (its frames ran out), or nothing after patience.
    std::optional<int> WaitForExit(std::chrono::seconds patience) {
        const Clock::time_point deadline = Clock::now() + patience;
        int status = 0;
        while (Clock::now() < deadline) {
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }

    Clock::time_point Started;

private:
    pid_t _pid = -1;
    bool _ended = false;
};

// The game's CPU over seconds, from a moment after its start: a share of one core.
std::optional<double> CpuShare(const Game& game, double fromSeconds, double seconds) {
    std::this_thread::sleep_until(game.Started + std::chrono::duration<double>(fromSeconds));
    const std::optional<double> before = CpuSeconds(game.GetPid());
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const std::optional<double> after = CpuSeconds(game.GetPid());
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (!before || !after) {
        return std::nullopt;
    }
    return (*after - *before) / elapsed;
}

// Strokes back and forth over the paper, slow (8 pixels a frame) and fast (40) in turn, each a
// little lower than the last: the pour a player makes filling in a picture.
int PourTo() {
    return POUR_FROM + static_cast<int>(benchOptions.PourSeconds * FPS);
}

int EndAt() {
    return PourTo() + 30;
}

std::string PourScript(int pourTo, bool end) {
    std::string script = "30 key space\n";
    int frame = POUR_FROM;
    for (int stroke = 0; frame < pourTo; ++stroke) {
        const int y = 300 + (stroke * 37) % 420;
        const bool fast = stroke % 2 == 1;
        const int length = fast ? 9 : 45;
        const int from = stroke % 4 < 2 ? 90 : 450;
        script +=
            fmt::format("{} drag {} {} {} {} {}\n", frame, from, y, 540 - from, y + 40, length);
        frame += length + 3;
    }
    if (end) {
        script += fmt::format("{} click End\n", EndAt());
    }
    return script;
}

struct Findings {
    std::optional<double> IdlePercent;
    std::optional<double> PouringPercent;
    FrameTimes Pour;
    FrameTimes Turn;
    std::string Pacing;
    std::string Grains;
};

// A number of the report, found by the text before it.
std::string ReadReportNumber(const std::string& report, const std::string& before) {
    const size_t at = report.find(before);
    if (at == std::string::npos) {
        return "?";
    }
    const size_t from = at + before.size();
    return report.substr(from, report.find_first_not_of("0123456789.", from) - from);
}

Findings findings;

testing_support::VirtualDisplay& Display() {
    static testing_support::VirtualDisplay display;
    return display;
}

std::filesystem::path OutFolder(const std::string& name) {
    const std::filesystem::path folder =
        (benchOptions.Out.empty()
             ? std::filesystem::temp_directory_path() / "sandpaper-bench-window"
             : benchOptions.Out)
        / name;
    std::filesystem::create_directories(folder);
    return folder;
}

std::vector<std::string> GameArguments(int frames) {
    std::vector<std::string> arguments{"--size", fmt::format("{}x{}", SIZE_X, SIZE_Y), "--frames",
                                       std::to_string(frames)};
    if (!benchOptions.Threads.empty()) {
        arguments.insert(arguments.end(), {"--threads", benchOptions.Threads});
    }
    return arguments;
}

bool DisplayReady(benchmark::State& state) {
    if (!Display().Problem.empty()) {
        state.SkipWithError(("no virtual X server: " + Display().Problem).c_str());
        return false;
    }
    return true;
}

void BM_WindowIdle(benchmark::State& state) {
    if (!DisplayReady(state)) {
        return;
    }
    const std::filesystem::path folder = OutFolder("idle");
    if (!engine::WriteFile(folder / "pour.txt",
                           std::string_view(PourScript(IDLE_POUR_TO, false)))) {
        state.SkipWithError("cannot write the script");
        return;
    }
    for (auto _ : state) {
        // The run ends by itself: asleep, its frames pass at the display's rate.
        const int frames = static_cast<int>((IDLE_FROM_SECONDS + IDLE_SECONDS + 1.0) * FPS);
        std::vector<std::string> arguments = GameArguments(frames);
        arguments.insert(arguments.end(), {"--input", (folder / "pour.txt").string()});
        Game game(Display().Name, folder, arguments);
        findings.IdlePercent = CpuShare(game, IDLE_FROM_SECONDS, IDLE_SECONDS);
        if (!game.WaitForExit(std::chrono::seconds(30))) {
            state.SkipWithError("the idle game did not end by itself");
            return;
        }
        state.SetIterationTime(IDLE_SECONDS);
    }
    if (findings.IdlePercent) {
        *findings.IdlePercent *= 100.0;
        state.counters["cpu_percent_of_a_core"] = *findings.IdlePercent;
    }
}

void BM_WindowPouring(benchmark::State& state) {
    if (!DisplayReady(state)) {
        return;
    }
    const std::filesystem::path folder = OutFolder("pouring");
    if (!engine::WriteFile(folder / "pour.txt", std::string_view(PourScript(PourTo(), true)))) {
        state.SkipWithError("cannot write the script");
        return;
    }
    const std::filesystem::path timings = folder / "timings.csv";
    const std::filesystem::path report = folder / "report.json";
    for (auto _ : state) {
        std::vector<std::string> arguments = GameArguments(EndAt() + TURN_FRAMES);
        arguments.insert(arguments.end(), {"--input", (folder / "pour.txt").string(), "--timings",
                                           timings.string(), "--report", report.string()});
        Game game(Display().Name, folder, arguments);
        findings.PouringPercent = CpuShare(game, SETTLE_SECONDS, IDLE_SECONDS);
        if (!game.WaitForExit(std::chrono::seconds(120))) {
            state.SkipWithError("the pouring game did not end by itself");
            return;
        }
        state.SetIterationTime(IDLE_SECONDS);
    }
    if (findings.PouringPercent) {
        *findings.PouringPercent *= 100.0;
        state.counters["cpu_percent_of_a_core"] = *findings.PouringPercent;
    }
    const auto csv = engine::ReadFileText(timings);
    const auto text = engine::ReadFileText(report);
    if (csv && text) {
        findings.Pour = IntervalsOf(*csv, POUR_FROM, PourTo());
        findings.Turn = IntervalsOf(*csv, EndAt(), EndAt() + TURN_FRAMES);
        findings.Grains = ReadReportNumber(*text, "\"made\": ");
        const size_t at = text->find("\"pacing\": \"");
        findings.Pacing = at == std::string::npos ? "?" : text->substr(at + 11, 5);
        state.counters["pour_p99_ms"] = findings.Pour.P99;
        state.counters["turn_p99_ms"] = findings.Turn.P99;
    }
}

void PrintTimes(const char* what, const FrameTimes& times) {
    fmt::print("  {}: {} frames, frame time p50 {:.1f} ms, p95 {:.1f}, p99 {:.1f}, max {:.1f}\n",
               what, times.Frames, times.P50, times.P95, times.P99, times.Max);
}

void PrintReport() {
    fmt::print("\nWindow under Xvfb, {} hardware threads; load average {} before, {} after\n",
               std::thread::hardware_concurrency(), loadAverageBefore, ReadLoadAverage());
    if (findings.IdlePercent && findings.PouringPercent) {
        fmt::print("  {} idle board <= {} % of one core: {:.2f} % over {:.0f} s (pouring: {:.0f} "
                   "%)\n",
                   *findings.IdlePercent <= IDLE_GOAL_PERCENT ? "[met]    " : "[not met]",
                   IDLE_GOAL_PERCENT, *findings.IdlePercent, IDLE_SECONDS,
                   *findings.PouringPercent);
    }
    fmt::print("  frames paced by {}; {} grains poured\n", findings.Pacing, findings.Grains);
    PrintTimes("pouring", findings.Pour);
    PrintTimes("turning", findings.Turn);
}

std::optional<std::string> ParseOptions(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        const bool hasValue = i + 1 < argc;
        if (flag == "--threads" && hasValue) {
            const std::string_view value = argv[++i];
            int threads = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), threads);
            if (error != std::errc() || end != value.data() + value.size() || threads < 1) {
                return fmt::format("--threads: '{}' is not a positive whole number", value);
            }
            benchOptions.Threads = std::string(value);
        } else if (flag == "--pour-seconds" && hasValue) {
            const std::string_view value = argv[++i];
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(),
                                                      benchOptions.PourSeconds);
            if (error != std::errc() || end != value.data() + value.size()
                || benchOptions.PourSeconds < 14.0) {
                return fmt::format("--pour-seconds: '{}' is not a number of seconds >= 14", value);
            }
        } else if (flag == "--out" && hasValue) {
            benchOptions.Out = argv[++i];
        } else if (flag == "--threads" || flag == "--pour-seconds" || flag == "--out") {
            return fmt::format("{}: a value is missing", flag);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<std::string> failure = ParseOptions(argc, argv)) {
        fmt::print(stderr, "bench_window: {}\n", *failure);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    loadAverageBefore = ReadLoadAverage();
    for (const auto& [name, function] : {std::pair{"BM_WindowIdle", &BM_WindowIdle},
                                         std::pair{"BM_WindowPouring", &BM_WindowPouring}}) {
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintReport();
    return 0;
}
