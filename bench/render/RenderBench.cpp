// Rendering sand with Mesa's software renderer: the grains of a picture on the board at the game's
// 540x960, shadowed as in play. BM_RenderGrains draws them as entities (render mesh and world
// matrix, through the entity drawing); BM_RenderGrains_Baseline draws the same grains from
// ready-made matrix arrays, one draw per colour, with no entity world in the way. The second
// argument is the multisampling of the screen target (1 in play, where grain edges blend
// their coverage; 4 smooths them with samples instead).
// Each iteration waits for the frame to be finished.
//
// Flags, before Google Benchmark's own:
//   --shots DIR   write each BM_RenderGrains run's last frame to DIR/grains-<count>-<samples>.png
#include "engine/core/Screen.h"
#include "engine/ecs/World.h"
#include "engine/render/DrawOrder.h"
#include "engine/render/GlContext.h"
#include "engine/render/Image.h"
#include "engine/render/RenderMesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShadowDepths.h"
#include "engine/render/entities/EntityDrawing.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/transforms/WorldMatrix.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/render/SampleScenes.h"

namespace {

constexpr uint64_t SEED = 5;

std::filesystem::path shotFolder; // set once in main, before any benchmark runs

// Keeps the picture the benchmark timed, so a change in speed can be checked against the look.
void WriteShot(engine::Renderer& renderer, const benchmark::State& state) {
    if (shotFolder.empty()) {
        return;
    }
    const std::filesystem::path path = shotFolder
                                       / ("grains-" + std::to_string(state.range(0)) + "-"
                                          + std::to_string(state.range(1)) + ".png");
    const auto written = engine::WritePng(path, renderer.CaptureScreen());
    if (!written) {
        std::cerr << written.Error().Message << "\n";
    }
}

// The board scene and a renderer in an offscreen context, for one benchmark run.
class Stage {
public:
    explicit Stage(benchmark::State& state) {
        engine::Screen::SetSize({540, 960});
        auto context = engine::OffscreenContext::Create();
        if (!context) {
            state.SkipWithError(context.Error().Message.c_str());
            return;
        }
        _context = std::move(*context);
        auto renderer = engine::Renderer::Create();
        if (!renderer) {
            state.SkipWithError(renderer.Error().Message.c_str());
            return;
        }
        Renderer = std::move(*renderer);
        engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("bench");
        Board = testing_support::BuildBoardScene(scene);
    }

    ~Stage() {
        engine::SceneRegistry::Get().CloseAll();
        Renderer.reset();
        _context.reset();
    }

    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    bool IsReady() const { return Renderer != nullptr; }

    // Draws frames until the timing is steady: the first frames compile shaders.
    void WarmUp() {
        for (int i = 0; i < 3; ++i) {
            Renderer->RenderFrame();
        }
        Renderer->WaitForGpu();
    }

    std::unique_ptr<engine::Renderer> Renderer;
    testing_support::BoardScene Board;

private:
    std::unique_ptr<engine::OffscreenContext> _context;
};

// The grains as entities, spread over the four sand materials like the picture's colours.
void AddGrainEntities(engine::World& world, const testing_support::BoardScene& board, int count) {
    const std::vector<glm::mat4> grains = testing_support::MakeGrainPiles(count, SEED);
    for (size_t i = 0; i < grains.size(); ++i) {
        engine::Material* material = board.SandMaterials[i % board.SandMaterials.size()].get();
        world.CreateEntity(engine::RenderMesh{board.GrainMesh.get(), material},
                           engine::WorldMatrix{grains[i]});
    }
}

void BM_RenderGrains(benchmark::State& state) {
    Stage stage(state);
    if (!stage.IsReady()) {
        return;
    }
    stage.Renderer->Samples = static_cast<int>(state.range(1));
    engine::World world;
    AddGrainEntities(world, stage.Board, static_cast<int>(state.range(0)));
    const engine::EntityDrawing drawing(*stage.Renderer, world);
    stage.WarmUp();
    for (auto _ : state) {
        stage.Renderer->RenderFrame();
        stage.Renderer->WaitForGpu();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["batches"] = stage.Renderer->GetLastFrameStats().Batches;
    WriteShot(*stage.Renderer, state);
}

void BM_RenderGrains_Baseline(benchmark::State& state) {
    Stage stage(state);
    if (!stage.IsReady()) {
        return;
    }
    stage.Renderer->Samples = static_cast<int>(state.range(1));
    const std::vector<glm::mat4> grains =
        testing_support::MakeGrainPiles(static_cast<int>(state.range(0)), SEED);
    std::array<std::vector<glm::mat4>, 4> byColor;
    for (size_t i = 0; i < grains.size(); ++i) {
        byColor[i % byColor.size()].push_back(grains[i]);
    }
    const testing_support::BoardScene& board = stage.Board;
    stage.Renderer->AddInstanceSource([&byColor, &board](engine::InstanceSink& sink) {
        for (size_t color = 0; color < byColor.size(); ++color) {
            sink.Add(*board.GrainMesh, *board.SandMaterials[color], byColor[color]);
        }
    });
    stage.WarmUp();
    for (auto _ : state) {
        stage.Renderer->RenderFrame();
        stage.Renderer->WaitForGpu();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["batches"] = stage.Renderer->GetLastFrameStats().Batches;
}

// Gathering 50,000 world matrices from the entity world and streaming them to the GPU.
void BM_UploadInstances(benchmark::State& state) {
    Stage stage(state);
    if (!stage.IsReady()) {
        return;
    }
    engine::World world;
    AddGrainEntities(world, stage.Board, static_cast<int>(state.range(0)));
    const engine::EntityDrawing drawing(*stage.Renderer, world);
    stage.WarmUp();
    for (auto _ : state) {
        stage.Renderer->StreamInstances();
        stage.Renderer->WaitForGpu();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0)
                            * static_cast<int64_t>(sizeof(glm::mat4)));
}

// Ordering the grains far first for the board's camera, as every frame does for each batch whose
// edges blend (single-sampled play) before streaming it.
void BM_SortFarFirst(benchmark::State& state) {
    const std::vector<glm::mat4> grains =
        testing_support::MakeGrainPiles(static_cast<int>(state.range(0)), SEED);
    const glm::mat4 view =
        glm::lookAt(glm::vec3(0.0f, 7.6f, 3.4f), glm::vec3(0.0f, 0.0f, 0.35f), glm::vec3(0, 1, 0));
    engine::FarFirstOrder order;
    for (auto _ : state) {
        benchmark::DoNotOptimize(order.Sort(view, grains).data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Drawing the grains into the key light's shadow map on the CPU, as every frame does before the
// main pass: the board seen from the default key light, on the default map.
void BM_ShadowDepths(benchmark::State& state) {
    const std::vector<glm::mat4> grains =
        testing_support::MakeGrainPiles(static_cast<int>(state.range(0)), SEED);
    const engine::Lighting lighting;
    const float radius = 4.25f; // half the board's diagonal and a margin, as the renderer fits it
    const glm::vec3 toLight = glm::normalize(lighting.KeyDirection);
    const glm::mat4 light =
        glm::ortho(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f)
        * glm::lookAt(toLight * radius * 2.0f, glm::vec3(0.0f), glm::vec3(0, 1, 0));
    engine::ShadowDepths depths;
    for (auto _ : state) {
        depths.Clear(lighting.ShadowMapSize);
        depths.AddBoxes(light, glm::vec3(game::GRAIN_HALF_EXTENT), grains);
        benchmark::DoNotOptimize(depths.GetTexels().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_RenderGrains)
    ->ArgsProduct({{5000, 20000, 50000}, {4, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderGrains_Baseline)
    ->ArgsProduct({{5000, 20000, 50000}, {4, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadInstances)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortFarFirst)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowDepths)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shots") == 0 && i + 1 < argc) {
            shotFolder = argv[++i];
            std::error_code error;
            std::filesystem::create_directories(shotFolder, error);
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
