// The main thread's share of one emission tick of the sand spawner: laying the emission points
// of a fast stroke and scheduling one grain-making job per point. The jobs run on the workers;
// the clock stops when the main thread is done scheduling, and the jobs are completed (and their
// grains played back and removed again) outside the timed part. The argument is the number of
// emission points of the tick (30: the pour point moved 12 units since the previous tick).
#include "engine/core/Random.h"
#include "engine/ecs/EntityMarks.h"
#include "engine/ecs/Selection.h"
#include "engine/ecs/World.h"
#include "engine/jobs/JobSystem.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/WorldMatrix.h"
#include "game/simulation/SimulationTags.h"
#include "game/simulation/SunaSpawner.h"
#include "game/simulation/SunaSpawnerSystem.h"
#include "game/state/DataInstance.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>

using namespace game;

namespace {

constexpr int WORKERS = 4;
constexpr int COLOURS = 4;

// A world with a spawner of four sand templates, beside a game scene whose store says that sand
// flows; the spawner system is the only game system.
class SpawnerWorld {
public:
    SpawnerWorld() {
        _stage.Width = 400;
        _stage.Height = 550;
        _stage.Data.assign(static_cast<size_t>(_stage.Width * _stage.Height), 0);
        _stages.Stages = {&_stage};
        engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("bench");
        Store = &scene.CreateObject("state").AddComponent<DataInstance>();
        Store->Stages = &_stages;
        const engine::Entity spawner = World.CreateEntity(engine::WorldMatrix{});
        auto templates = World.AddBuffer<SunaSpawner>(spawner);
        for (int colour = 0; colour < COLOURS; ++colour) {
            templates.Add({World.CreateEntity(SunaTag{}, TemplateTag{}, engine::TemplateMark{},
                                              engine::Position{}, engine::WorldMatrix{})});
        }
        Spawner = &World.CreateSystem<SunaSpawnerSystem>();
    }

    ~SpawnerWorld() { engine::SceneRegistry::Get().CloseAll(); }

    SpawnerWorld(const SpawnerWorld&) = delete;
    SpawnerWorld& operator=(const SpawnerWorld&) = delete;

    // Plays back what the tick recorded and removes the grains again; returns how many there were.
    int PlayBackAndClear() {
        World.CompleteAllJobs();
        World.UpdateInitialization();
        const std::vector<engine::Entity> grains =
            World.Select<const SunaTag>().Without<TemplateTag>().GetEntities();
        for (const engine::Entity grain : grains) {
            World.Destroy(grain);
        }
        return static_cast<int>(grains.size());
    }

    engine::World World;
    SunaSpawnerSystem* Spawner = nullptr;
    DataInstance* Store = nullptr;

private:
    DataAsset _stage;
    StagesAsset _stages;
};

void BM_SpawnerTick(benchmark::State& state) {
    const auto points = static_cast<int>(state.range(0));
    engine::JobSystem::SetWorkerCount(WORKERS);
    engine::Random::Seed(1);
    SpawnerWorld world;
    world.World.SetDeltaTime(1.0f / 60.0f);
    DataInstance& store = *world.Store;
    store.Emit = true;
    store.EmmitPoint = {0.0f, 3.0f, 0.0f};
    store.EmmitPointInit = true;
    world.Spawner->Timer = 0.0f;
    world.Spawner->Update(); // the stroke's first tick only notes where it starts
    world.PlayBackAndClear();

    // Just under points * 0.4 units a tick, so ceil(d / 0.4) is points whatever the rounding.
    const float stride = (static_cast<float>(points) - 0.25f) * SunaSpawnerSystem::distance;
    float direction = 1.0f;
    int grains = 0;
    for (auto _ : state) {
        store.EmmitPoint.x += direction * stride;
        direction = -direction; // back and forth, so the pour point stays near the origin
        world.Spawner->Timer = 0.0f;
        const auto start = std::chrono::steady_clock::now();
        world.Spawner->Update();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        grains = world.PlayBackAndClear();
        if (grains != points * SunaSpawnerSystem::CreateCount) {
            state.SkipWithError(("the tick made " + std::to_string(grains) + " grains").c_str());
            break;
        }
    }
    state.counters["grains_per_tick"] = grains;
    state.SetItemsProcessed(state.iterations() * points);
    engine::JobSystem::UseDefaultWorkerCount();
}

BENCHMARK(BM_SpawnerTick)
    ->ArgName("points")
    ->Arg(1)
    ->Arg(30)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
