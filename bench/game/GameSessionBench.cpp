// The frame time of the real game against the sand it holds. A scripted session (looping strokes
// in every colour over the first stage for a minute of game time, then End and Next) plays
// through app::RunProgram, headless, on a fixed number of worker threads, with Mesa's software
// renderer or without rendering (--no-render). BM_GameSession plays it once (its time is the
// whole session); BM_StageEndFrames and BM_StageEndFrames_Baseline give, from that recording, the
// mean frame of the two seconds after End (the paper turning, the loose sand sliding off) and of
// the two seconds before it. Then the table of the pour by grains alive, the stage end, and the
// goals; with --plot FILE.png the table as a chart.
//
// Flags, before Google Benchmark's own:
//   --no-render          play without rendering
//   --threads N          worker threads (default 4)
//   --pour-seconds S     game seconds of pouring before End (default 60)
//   --plot FILE.png      write the chart
//   --out DIR            where the script, timings and report go (default: beside the binary)
#include "app/Program.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "bench/game/FrameTable.h"
#include "bench/game/SessionScript.h"
#include "bench/game/TimingChart.h"

namespace {

constexpr int STAGE_END_FRAMES = 120; // the paper turns in one second, loose sand is gone in two
constexpr int FULL_GRAINS = 19000;    // frames from here count as "at 20,000 grains"
// Both the default for --threads and the only count at which the 12 ms goal gets a verdict.
constexpr int GAME_GOAL_THREADS = 4;
// Compared with the mean frame less its render phase. WritePlot writes this goal and the 33 ms one
// out as literals for its lines and legend, so change them together.
constexpr double GAME_GOAL_MS = 12.0;
constexpr double FRAME_GOAL_MS = 33.0;
// Picks the quiet frames for an extra figure in PrintFullSandGoals; the verdict there does not
// depend on it.
constexpr int AWAKE_GOAL = 500;
constexpr double STAGE_END_GOAL = 2.0;
constexpr double GROWTH_GOAL = 1.1; // linear, with a tenth for noise

// Filled by ParseOptions from the command line. An empty Plot means that no chart is written.
struct Options {
    bool Render = true;
    int Threads = GAME_GOAL_THREADS;
    double PourSeconds = 60.0;
    std::filesystem::path Plot;
    std::filesystem::path Out;
};

// PlaySession makes sure that Frames has one entry for each frame of the script, so EndFrame and
// NextFrame of the script can be used directly as indices into it.
struct Recording {
    bench::SessionScript Script;
    std::vector<app::FrameSample> Frames;
    double WallSeconds = 0.0;
};

Options benchOptions;                   // set once in main, before any benchmark runs
std::optional<Recording> lastRecording; // the last session played

// Takes the first three fields, the averages over 1, 5 and 15 minutes: "0.52 0.58 0.59 1/467 1234"
// gives "0.52 0.58 0.59". Where the file cannot be read the report says "unknown".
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

// Read in main before any benchmark starts, because the session itself raises the load. PrintGoals
// sets it beside a second reading taken at the end.
std::string loadAverageBefore;

// Plays the session through the real program: the same command line a player's tools would use.
engine::Result<Recording> PlaySession() {
    bench::SessionPlan plan;
    // The plan counts frames at 60 per second: 60 seconds are 3600 frames, and a fraction of a
    // frame is cut off.
    plan.PourFrames = static_cast<int>(benchOptions.PourSeconds * 60.0);
    Recording recording;
    recording.Script = bench::MakeSessionScript(plan);
    std::error_code error;
    // The error is not looked at here; if the script cannot be written, the write below returns
    // the reason.
    std::filesystem::create_directories(benchOptions.Out, error);
    const std::filesystem::path script = benchOptions.Out / "session.txt";
    const std::filesystem::path timings = benchOptions.Out / "timings.csv";
    if (auto written = engine::WriteFile(script, recording.Script.Text); !written) {
        return written.Error();
    }
    // The frame limit is the script's own length, so the game stops when the script is through and
    // the check on the recorded count below can ask for equality.
    std::vector<std::string> arguments = {"--headless",
                                          "--assets",
                                          SANDPAPER_SOURCE_DIR "/assets",
                                          "--frames",
                                          std::to_string(recording.Script.Frames),
                                          "--threads",
                                          std::to_string(benchOptions.Threads),
                                          "--input",
                                          script.string(),
                                          "--timings",
                                          timings.string(),
                                          "--report",
                                          (benchOptions.Out / "report.json").string()};
    if (!benchOptions.Render) {
        arguments.emplace_back("--no-render");
    }
    std::ostringstream out;
    std::ostringstream err;
    // Started right before the program, so the wall time includes its start-up and shutdown as
    // well as the frames.
    const engine::Stopwatch clock;
    const int code = app::RunProgram(arguments, out, err);
    recording.WallSeconds = clock.ElapsedMs() / 1000.0;
    if (code != 0) {
        // The game's error stream was captured instead of shown, so its text goes into the error
        // here.
        return engine::Error("the game exited with {}: {}", code, err.str());
    }
    auto text = engine::ReadFileText(timings);
    if (!text) {
        return text.Error();
    }
    auto frames = bench::ParseTimings(timings.string(), *text);
    if (!frames) {
        return frames.Error();
    }
    recording.Frames = std::move(*frames);
    // The frame ranges used later are cut out by script frame numbers. A recording of another
    // length would shift them or run past the end, so it is refused.
    if (static_cast<int>(recording.Frames.size()) != recording.Script.Frames) {
        return engine::Error("{}: {} frames recorded, {} played", timings.string(),
                             recording.Frames.size(), recording.Script.Frames);
    }
    return recording;
}

// Plays the session only when none is kept, so a filter that picks just a stage-end benchmark
// still gets its recording. On failure the benchmark is marked as failed and nothing is stored, so
// the next caller tries again. The pointer holds until BM_GameSession resets the recording.
const Recording* GetRecording(benchmark::State& state) {
    if (!lastRecording) {
        auto played = PlaySession();
        if (!played) {
            state.SkipWithError(played.Error().Message.c_str());
            return nullptr;
        }
        lastRecording = std::move(*played);
    }
    return &*lastRecording;
}

// The frames from the first up to, but not including, the one where End is clicked.
std::span<const app::FrameSample> PourFrames(const Recording& recording) {
    return std::span(recording.Frames).first(static_cast<size_t>(recording.Script.EndFrame));
}

// Starts at the End frame itself: with End at 3600 these are frames 3600 to 3719. The script must
// run at least STAGE_END_FRAMES past End.
std::span<const app::FrameSample> StageEndFrames(const Recording& recording) {
    return std::span(recording.Frames)
        .subspan(static_cast<size_t>(recording.Script.EndFrame), STAGE_END_FRAMES);
}

// The same number of frames just before End, 3480 to 3599 in that example. End must come no
// earlier than frame 120; the shortest pour that ParseOptions accepts is 3 seconds, or 180 frames.
std::span<const app::FrameSample> BeforeEndFrames(const Recording& recording) {
    return std::span(recording.Frames)
        .subspan(static_cast<size_t>(recording.Script.EndFrame - STAGE_END_FRAMES),
                 STAGE_END_FRAMES);
}

void BM_GameSession(benchmark::State& state) {
    for (auto _ : state) {
        // Drops any kept recording, so that GetRecording really plays the session inside the timed
        // loop.
        lastRecording.reset();
        if (GetRecording(state) == nullptr) {
            return;
        }
    }
    // Filled at this point: an iteration that could not play has already returned.
    const Recording& recording = *lastRecording;
    const bench::FrameGroup all = bench::SummarizeGroup("all", recording.Frames);
    int peak = 0;
    for (const app::FrameSample& frame : recording.Frames) {
        peak = std::max(peak, frame.Alive);
    }
    state.counters["frames"] = static_cast<double>(recording.Frames.size());
    state.counters["grains_peak"] = peak;
    state.counters["frame_ms"] = all.FrameMs;
    state.counters["game_ms"] = all.GameMs;
}

// Each iteration is one recorded frame: its time is the frame's, as the game loop measured it.
void PlayBackFrames(benchmark::State& state, std::span<const app::FrameSample> frames) {
    size_t next = 0;
    for (auto _ : state) {
        // Wraps around if there are more iterations than frames. Registered with STAGE_END_FRAMES
        // iterations over spans of that length, each frame is used once, and the reported time is
        // their plain mean.
        const app::FrameSample& frame = frames[next++ % frames.size()];
        // The library expects seconds. The value counts only because main registers these
        // benchmarks with UseManualTime.
        state.SetIterationTime(frame.FrameMs / 1000.0);
    }
    const bench::FrameGroup group = bench::SummarizeGroup("", frames);
    state.counters["alive"] = group.Alive;
    state.counters["awake"] = group.Awake;
    state.counters["game_ms"] = group.GameMs;
}

void BM_StageEndFrames(benchmark::State& state) {
    if (const Recording* recording = GetRecording(state)) {
        PlayBackFrames(state, StageEndFrames(*recording));
    }
}

void BM_StageEndFrames_Baseline(benchmark::State& state) {
    if (const Recording* recording = GetRecording(state)) {
        PlayBackFrames(state, BeforeEndFrames(*recording));
    }
}

// Both texts are nine characters wide, as are the padded [n/a] marks, so the goal lines stay
// aligned.
std::string Verdict(bool met) {
    return met ? "[met]    " : "[not met]";
}

// Takes a plain function pointer, so only lambdas that capture nothing can be passed.
std::vector<app::FrameSample> Filter(std::span<const app::FrameSample> frames,
                                     bool (*keep)(const app::FrameSample&)) {
    std::vector<app::FrameSample> kept;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(kept), keep);
    return kept;
}

// The two goals at 20,000 grains, from the pour frames that hold about that many.
void PrintFullSandGoals(const Recording& recording) {
    const std::vector<app::FrameSample> full = Filter(
        PourFrames(recording), [](const app::FrameSample& f) { return f.Alive >= FULL_GRAINS; });
    // Also guards the search for the most awake grains below, whose result is dereferenced and
    // must not be the end of an empty list.
    if (full.empty()) {
        fmt::print("  [n/a]     the session never held {} grains: no frame for the goals at "
                   "20,000 grains\n",
                   FULL_GRAINS);
        return;
    }
    // May be empty. SummarizeGroup then returns zeros, and the line reads as 0 frames with a mean
    // of 0.00 ms.
    const std::vector<app::FrameSample> quiet =
        Filter(full, [](const app::FrameSample& f) { return f.Awake <= AWAKE_GOAL; });
    const bench::FrameGroup atFull = bench::SummarizeGroup("", full);
    const bench::FrameGroup atQuiet = bench::SummarizeGroup("", quiet);
    const int maxAwake =
        std::max_element(full.begin(), full.end(), [](const auto& a, const auto& b) {
            return a.Awake < b.Awake;
        })->Awake;
    // With another number of threads the figures are still printed, but as [n/a] and with a note
    // instead of a verdict.
    const bool goalThreads = benchOptions.Threads == GAME_GOAL_THREADS;
    // The verdict rests on the mean over all full frames, including those with more grains awake
    // than the goal names. The mean of the quiet ones is printed beside it for comparison.
    fmt::print("  {} all but rendering <= {} ms at 20,000 grains, <= {} awake ({} threads): "
               "{:.2f} ms mean, p95 {:.2f}, over {} frames at >= {} grains (mean {:.0f} alive, "
               "{:.0f} awake, max awake {}); the {} of them with <= {} awake: {:.2f} ms mean{}\n",
               goalThreads ? Verdict(atFull.GameMs <= GAME_GOAL_MS) : "[n/a]    ", GAME_GOAL_MS,
               AWAKE_GOAL, GAME_GOAL_THREADS, atFull.GameMs, atFull.GameP95Ms, atFull.Frames,
               FULL_GRAINS, atFull.Alive, atFull.Awake, maxAwake, atQuiet.Frames, AWAKE_GOAL,
               atQuiet.GameMs, goalThreads ? "" : " (the goal is for 4 threads)");
    // Without rendering the whole frame would be judged without its render cost, so the second
    // goal is not judged at all.
    if (!benchOptions.Render) {
        fmt::print("  [n/a]     whole frame with software rendering <= {} ms: rendering is off "
                   "(run without --no-render)\n",
                   FRAME_GOAL_MS);
        return;
    }
    fmt::print("  {} whole frame with software rendering <= {} ms at 20,000 grains: {:.2f} ms "
               "mean, p95 {:.2f} (render {:.2f} ms mean)\n",
               Verdict(atFull.FrameMs <= FRAME_GOAL_MS), FRAME_GOAL_MS, atFull.FrameMs,
               atFull.FrameP95Ms, atFull.PhaseMs[static_cast<size_t>(app::FramePhase::Render)]);
}

void PrintStageEndGoal(const Recording& recording) {
    const bench::FrameGroup ending = bench::SummarizeGroup("", StageEndFrames(recording));
    const bench::FrameGroup before = bench::SummarizeGroup("", BeforeEndFrames(recording));
    // A ratio of mean whole frames: 30 ms after End against 20 ms before is 1.50x, within the goal
    // of 2. The tiny floor keeps a mean of zero from causing a division by zero.
    const double ratio = ending.FrameMs / std::max(before.FrameMs, 1e-9);
    fmt::print("  {} stage-end frames <= {}x the frames before: {:.2f}x ({:.2f} / {:.2f} ms; "
               "without rendering {:.2f}x; p95 {:.2f} / {:.2f} ms)\n",
               Verdict(ratio <= STAGE_END_GOAL), STAGE_END_GOAL, ratio, ending.FrameMs,
               before.FrameMs, ending.GameMs / std::max(before.GameMs, 1e-9), ending.FrameP95Ms,
               before.FrameP95Ms);
}

void PrintGrowthGoal(const std::vector<bench::FrameGroup>& bins) {
    // From 2,000 grains up: below that the fixed cost of a frame hides the growth.
    std::vector<bench::FrameGroup> grown;
    // Selects by the mean number of grains in a group, not by the group's lower edge.
    std::copy_if(bins.begin(), bins.end(), std::back_inserter(grown),
                 [](const bench::FrameGroup& group) { return group.Alive >= 2000.0; });
    // Two points fit a line exactly and would say nothing about the trend, so at least three
    // groups are asked for.
    if (grown.size() < 3) {
        fmt::print("  [n/a]     cost growing no faster than linearly: too few groups of 1,000 "
                   "grains from 2,000 ({})\n",
                   grown.size());
        return;
    }
    // An exponent of 1 doubles the cost when the sand doubles; at the limit of 1.1 it grows by
    // 2^1.1, about 2.14 times. Both fits must keep within the limit for the goal to be met.
    const double gameGrowth = bench::FitGrowthExponent(grown, &bench::FrameGroup::GameMs);
    const double frameGrowth = bench::FitGrowthExponent(grown, &bench::FrameGroup::FrameMs);
    fmt::print("  {} cost growing no faster than linearly (fitted exponent <= {}): all but "
               "rendering grows as grains^{:.2f}, the whole frame as grains^{:.2f}, over {} "
               "groups of 1,000 grains from 2,000\n",
               Verdict(gameGrowth <= GROWTH_GOAL && frameGrowth <= GROWTH_GOAL), GROWTH_GOAL,
               gameGrowth, frameGrowth, grown.size());
}

// The load average is read a second time here, after the session, so a busy machine can be told
// from a slow game.
void PrintGoals(const Recording& recording, const std::vector<bench::FrameGroup>& bins) {
    fmt::print("\nGoals ({} threads, {}; load average {} before, {} after; {} hardware "
               "threads)\n",
               benchOptions.Threads, benchOptions.Render ? "software rendering" : "no rendering",
               loadAverageBefore, ReadLoadAverage(), std::thread::hardware_concurrency());
    PrintFullSandGoals(recording);
    PrintStageEndGoal(recording);
    PrintGrowthGoal(bins);
}

void WritePlot(const std::vector<bench::FrameGroup>& bins) {
    // Indexed by phase number, so the colours must stay in the order of the phases.
    static constexpr std::array<std::array<uint8_t, 3>, app::FRAME_PHASE_COUNT> COLOURS = {{
        {140, 86, 75},
        {148, 103, 189},
        {23, 190, 207},
        {188, 189, 34},
        {31, 119, 180},
        {127, 127, 127},
        {214, 39, 40},
        {227, 119, 194},
    }};
    bench::Chart chart;
    chart.Title =
        fmt::format("Mean ms per frame phase against grains alive, pour frames ({} "
                    "threads, {})",
                    benchOptions.Threads, benchOptions.Render ? "software render" : "no render");
    chart.AxisX = "grains alive";
    chart.AxisY = "ms per frame";
    // The sums first, so that a phase that makes up nearly all of them is drawn over them.
    bench::ChartLine whole{"frame", {0, 0, 0}, {}, false};
    bench::ChartLine game{"all but render", {44, 160, 44}, {}, false};
    bench::ChartLine wait{"physics wait", {255, 127, 14}, {}, false};
    // One point per group: its mean number of grains across, its mean time up.
    for (const bench::FrameGroup& bin : bins) {
        whole.Points.push_back({bin.Alive, bin.FrameMs});
        game.Points.push_back({bin.Alive, bin.GameMs});
        wait.Points.push_back({bin.Alive, bin.WaitMs});
    }
    // Without rendering this line would add nothing to "all but render", so it is left out.
    if (benchOptions.Render) {
        chart.Lines.push_back(std::move(whole));
    }
    chart.Lines.push_back(std::move(game));
    chart.Lines.push_back(std::move(wait));
    for (int i = 0; i < app::FRAME_PHASE_COUNT; ++i) {
        bench::ChartLine line;
        line.Name = std::string(app::PhaseName(static_cast<app::FramePhase>(i)));
        line.Colour = COLOURS[static_cast<size_t>(i)];
        // The largest mean over all groups decides whether the phase is drawn, so a phase that
        // only costs something with much sand still shows.
        double largest = 0.0;
        for (const bench::FrameGroup& bin : bins) {
            line.Points.push_back({bin.Alive, bin.PhaseMs[static_cast<size_t>(i)]});
            largest = std::max(largest, bin.PhaseMs[static_cast<size_t>(i)]);
        }
        if (largest >= 0.05) { // phases that cost nothing would only crowd the legend
            chart.Lines.push_back(std::move(line));
        }
    }
    // Goal lines across the whole axis: up to the round number of grains past the last bin.
    const double right =
        std::ceil(std::max(20000.0, bins.empty() ? 0.0 : bins.back().Alive) / 5000.0) * 5000.0;
    // The line runs to the next multiple of 5,000 at or above the last group's mean, and at least
    // to 20,000: a mean of 21,300 gives 25,000.
    chart.Lines.push_back({"goal 12 ms", {44, 160, 44}, {{0.0, 12.0}, {right, 12.0}}, true});
    if (benchOptions.Render) {
        chart.Lines.push_back({"goal 33 ms", {0, 0, 0}, {{0.0, 33.0}, {right, 33.0}}, true});
    }
    // A chart that cannot be written is only reported; the figures are already printed, and the
    // exit code does not change.
    if (auto written = bench::WriteChartPng(benchOptions.Plot, chart); !written) {
        fmt::print(stderr, "--plot: {}\n", written.Error().Message);
        return;
    }
    fmt::print("\nChart: {}\n", std::filesystem::absolute(benchOptions.Plot).string());
}

void PrintReport(const Recording& recording) {
    // Coarse ranges for the printed table. The fit and the chart use the steps of 1,000 made
    // further down, which give them more points.
    static constexpr std::array<int, 6> BUCKETS = {0, 2000, 5000, 10000, 15000, 20000};
    const std::vector<bench::FrameGroup> buckets =
        bench::GroupByGrains(PourFrames(recording), BUCKETS);
    // Rendering may have been asked for and still not have happened. One frame with render time is
    // enough to show that it did; otherwise the report says so before any figures.
    const bool rendered = std::any_of(
        recording.Frames.begin(), recording.Frames.end(), [](const app::FrameSample& frame) {
            return frame.PhaseMs[static_cast<size_t>(app::FramePhase::Render)] > 0.0;
        });
    if (benchOptions.Render && !rendered) {
        fmt::print("\nNo frame was rendered: this machine has no GL context for the game (see "
                   "its warning above); the figures are those of --no-render.\n");
    }
    fmt::print("\nSession: {} frames ({} strokes, End at frame {}, Next at {}), {:.1f} s of wall "
               "time; files in {}\n",
               recording.Frames.size(), recording.Script.Strokes, recording.Script.EndFrame,
               recording.Script.NextFrame, recording.WallSeconds, benchOptions.Out.string());
    fmt::print("\nPour frames by grains alive (mean ms per phase; wait: the end of the frame "
               "waiting for the physics step; game: all but render)\n{}",
               bench::FormatTable(buckets));
    // Three rows for the stage end. The last one runs from the Next click to the end of the
    // recording, so its length depends on the script.
    const std::vector<bench::FrameGroup> stage = {
        bench::SummarizeGroup("before End", BeforeEndFrames(recording)),
        bench::SummarizeGroup("after End", StageEndFrames(recording)),
        bench::SummarizeGroup(
            "after Next",
            std::span(recording.Frames).subspan(static_cast<size_t>(recording.Script.NextFrame))),
    };
    fmt::print("\nStage end: the {} frames after click End against the {} before it, and the "
               "frames after click Next\n{}",
               STAGE_END_FRAMES, STAGE_END_FRAMES, bench::FormatTable(stage));

    std::vector<int> thousands;
    // Edges from 0 to 40,000 in steps of 1,000; the last opens a group without an upper limit.
    // GroupByGrains leaves out empty groups, so a smaller session just has fewer.
    for (int edge = 0; edge <= 40000; edge += 1000) {
        thousands.push_back(edge);
    }
    const std::vector<bench::FrameGroup> bins =
        bench::GroupByGrains(PourFrames(recording), thousands);
    PrintGoals(recording, bins);
    if (!benchOptions.Plot.empty()) {
        WritePlot(bins);
    }
}

// Takes this program's flags out of argv and moves the others forward in their order, for Google
// Benchmark to read. "--threads 2 --benchmark_list_tests" leaves argc at 2 with the second flag in
// argv[1]. Returns the message on a bad value, or nothing on success; argc is changed only on
// success.
std::optional<std::string> ParseOptions(int& argc, char** argv) {
    benchOptions.Out = std::filesystem::path(argv[0]).parent_path() / "bench_game_out";
    // Entry 0, the program's name, stays. The write position is at most the read position, so no
    // argument is overwritten before it is read.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        const bool hasValue = i + 1 < argc;
        if (flag == "--no-render") {
            benchOptions.Render = false;
        } else if (flag == "--threads" && hasValue) {
            const std::string_view value = argv[++i];
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), benchOptions.Threads);
            // The number must fill the whole value, so "4x" is refused, as are 0 and negative
            // counts.
            if (error != std::errc() || end != value.data() + value.size()
                || benchOptions.Threads < 1) {
                return fmt::format("--threads: '{}' is not a positive whole number", value);
            }
        } else if (flag == "--pour-seconds" && hasValue) {
            const std::string_view value = argv[++i];
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(),
                                                      benchOptions.PourSeconds);
            // The lower limit leaves room for the two seconds before End that the stage-end
            // figures are compared with.
            if (error != std::errc() || end != value.data() + value.size()
                || benchOptions.PourSeconds < 3.0) {
                return fmt::format("--pour-seconds: '{}' is not a number of seconds >= 3", value);
            }
        } else if (flag == "--plot" && hasValue) {
            benchOptions.Plot = argv[++i];
        } else if (flag == "--out" && hasValue) {
            benchOptions.Out = argv[++i];
        } else if (flag == "--threads" || flag == "--pour-seconds" || flag == "--plot"
                   || flag == "--out") {
            // Reached only when one of these flags is the last argument, since the branches above
            // need a value after it.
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
    // Must come before the library reads the arguments; the check for unknown ones would otherwise
    // refuse this program's flags.
    if (const std::optional<std::string> failure = ParseOptions(argc, argv)) {
        fmt::print(stderr, "bench_game: {}\n", *failure);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    // The game's start-up lines would bury the figures; warnings still show.
    engine::Log::Console().SetMinimumLevel(engine::LogLevel::Warning);
    loadAverageBefore = ReadLoadAverage();
    // These only label the results, as in "threads:4/render:1"; the benchmarks themselves read
    // benchOptions.
    const std::vector<int64_t> args = {benchOptions.Threads, benchOptions.Render ? 1 : 0};
    const std::vector<std::string> names = {"threads", "render"};
    // Registered here and not by macro because the labels are known only after the options are
    // parsed. Being first, it plays the session that the two stage-end benchmarks then reuse. A
    // single iteration keeps the library from repeating a whole session.
    benchmark::RegisterBenchmark("BM_GameSession", BM_GameSession)
        ->Args(args)
        ->ArgNames(names)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    for (const auto& [name, function] :
         {std::pair{"BM_StageEndFrames", &BM_StageEndFrames},
          std::pair{"BM_StageEndFrames_Baseline", &BM_StageEndFrames_Baseline}}) {
        // Equal labels and the _Baseline ending mark the two as a pair. The iteration count
        // matches the length of the spans they play back.
        benchmark::RegisterBenchmark(name, function)
            ->Args(args)
            ->ArgNames(names)
            ->Iterations(STAGE_END_FRAMES)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Empty when a filter left out every benchmark that needs a session, or when the session
    // failed; there is nothing to report then.
    if (lastRecording) {
        PrintReport(*lastRecording);
    }
    return 0;
}
