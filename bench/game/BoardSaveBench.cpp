// What keeping the board costs at the size of a finished picture: the shipped pour of about
// 20,000 grains (bench/fixtures/picture-pour.txt) is played once through the real program, which
// saves its board, and that board is restored into a game scene of this process. Then:
//   BM_BoardCapture  the main thread's part of a save (the copy of everything) into the keeper's
//                    buffer, reused from the save before;
//   BM_BoardSeal     the worker's part (compression and checksum); file_kb is what goes to disk;
//   BM_BoardOpen     reading it back at start: opening the file and restoring the board.
// The board's own data and cache folders are made for the run, never the user's.
#include "app/BoardFile.h"
#include "app/BoardState.h"
#include "app/GameLoop.h"
#include "app/Program.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/jobs/JobSystem.h"
#include "engine/scene/SceneRegistry.h"
#include "game/scenes/GameScenes.h"
#include "game/state/StageLoader.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace game;

namespace {

constexpr int THREADS = 4;
constexpr int POUR_FRAMES = 3390;

struct Board {
    std::vector<uint8_t> File;  // as saved
    std::vector<uint8_t> Bytes; // unpacked
    int Grains = 0;
    std::unique_ptr<app::GameLoop> Loop;
};

std::filesystem::path MakeRunFolder() {
    std::string folder = (std::filesystem::temp_directory_path() / "bench-board-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        return {};
    }
    for (const auto& [variable, name] :
         {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CACHE_HOME", "cache"},
          std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_PICTURES_DIR", "pictures"}}) {
        std::filesystem::create_directories(std::filesystem::path(folder) / name);
        ::setenv(variable, (std::filesystem::path(folder) / name).c_str(), 1);
    }
    return folder;
}

// The pour, played and saved by the program; then its board restored here.
Board& GetBoard() {
    static Board board = [] {
        Board made;
        const std::filesystem::path folder = MakeRunFolder();
        const std::string source = SANDPAPER_SOURCE_DIR;
        std::ostringstream out;
        std::ostringstream err;
        const int code =
            app::RunProgram({"--headless", "--no-render", "--assets", source + "/assets", "--seed",
                             "1", "--threads", std::to_string(THREADS), "--input",
                             source + "/bench/fixtures/picture-pour.txt", "--frames",
                             std::to_string(POUR_FRAMES), "--resume", "--fresh"},
                            out, err);
        if (code != 0) {
            fmt::print(stderr, "bench_board: the pour failed: {}\n", err.str());
            std::exit(1);
        }
        made.File =
            engine::ReadFileBytes(folder / "data" / "sandpaper" / app::BOARD_FILE_NAME).Value();
        made.Bytes = app::OpenBoard(made.File).Value();

        engine::JobSystem::SetWorkerCount(THREADS);
        StagesAsset* stages = StageLoader::Load(source + "/assets/stages").Value();
        engine::SceneRegistry& scenes = engine::SceneRegistry::Get();
        RegisterGameScenes(scenes, *stages, 0);
        if (!scenes.Load("main")) {
            std::exit(1);
        }
        made.Loop = std::make_unique<app::GameLoop>();
        if (engine::Result<void> restored = app::RestoreBoard(*made.Loop, made.Bytes); !restored) {
            fmt::print(stderr, "bench_board: {}\n", restored.Error().Message);
            std::exit(1);
        }
        made.Grains = made.Loop->GetGrainStats().GetCounts().Alive;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return made;
    }();
    return board;
}

void Count(benchmark::State& state, const Board& board) {
    state.counters["grains"] = board.Grains;
    state.counters["board_kb"] = static_cast<double>(board.Bytes.size()) / 1024.0;
    state.counters["file_kb"] = static_cast<double>(board.File.size()) / 1024.0;
}

void BM_BoardCapture(benchmark::State& state) {
    Board& board = GetBoard();
    // The keeper captures into the same buffer every time, its pages already touched.
    std::vector<uint8_t> bytes(board.Bytes.size() * 2);
    bytes.clear();
    for (auto _ : state) {
        engine::Result<void> captured = app::CaptureBoard(*board.Loop, bytes);
        benchmark::DoNotOptimize(captured);
    }
    state.SetItemsProcessed(state.iterations() * board.Grains);
    Count(state, board);
}

void BM_BoardSeal(benchmark::State& state) {
    Board& board = GetBoard();
    for (auto _ : state) {
        engine::Result<std::vector<uint8_t>> sealed = app::SealBoard(board.Bytes);
        benchmark::DoNotOptimize(sealed);
    }
    state.SetItemsProcessed(state.iterations() * board.Grains);
    Count(state, board);
}

void BM_BoardOpen(benchmark::State& state) {
    Board& board = GetBoard();
    for (auto _ : state) {
        engine::Result<std::vector<uint8_t>> opened = app::OpenBoard(board.File);
        engine::Result<void> restored = app::RestoreBoard(*board.Loop, *opened);
        benchmark::DoNotOptimize(restored);
    }
    state.SetItemsProcessed(state.iterations() * board.Grains);
    Count(state, board);
}

BENCHMARK(BM_BoardCapture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardSeal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardOpen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    engine::Log::Console().SetMinimumLevel(engine::LogLevel::Warning);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    engine::SceneRegistry::Get().CloseAll();
    return 0;
}
