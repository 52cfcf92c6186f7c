// Speed of the entity framework at the sizes the sand simulation needs: iterating components,
// making and destroying grains through command buffers, and placing stuck grains.

#include "engine/ecs/CommandBuffer.h"
#include "engine/ecs/CommandBufferSystem.h"
#include "engine/ecs/EntityMarks.h"
#include "engine/ecs/World.h"
#include "engine/jobs/JobSystem.h"
#include "engine/transforms/LocalToParent.h"
#include "engine/transforms/Parent.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/TransformSystem.h"
#include "engine/transforms/WorldMatrix.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Entity;
using engine::JobHandle;
using engine::JobSystem;
using engine::World;

// Stand-ins for the components a grain will carry once physics and rendering exist, sized like
// them: a tag, the physics engine's velocity, collider, mass and body handle, a shared mesh.
struct GrainTag {};

// Sits on the template entity. SpawnGrains (with likeSpawner) and PrintGrainMemory take it off
// each copy, so that removal is part of the cost being measured.
struct GrainTemplateTag {};

// The iteration benchmarks read only Linear, but Angular still takes room in each element: a step
// through an array of these is 24 bytes, of which 12 are used. The baseline keeps the same struct
// so that it pays for that too.
struct Velocity {
    glm::vec3 Linear{0.0f};
    glm::vec3 Angular{0.0f};
};

struct Collider {
    uint32_t Shape = 0;
    uint32_t Flags = 0;
    float Size = 0.025f;
    float Margin = 0.002f;
};

struct Mass {
    float InverseMass = 1.0f;
    float LinearDamping = 0.0f;
    float AngularDamping = 0.0f;
    float GravityFactor = 1.0f;
};

struct BodyHandle {
    int32_t Index = -1;
    int32_t Version = 0;
};

// Equality compares the two pointers, not what they point at. The grains here are made with a null
// mesh and the address of g_material, so their values compare equal.
struct GrainMesh {
    static constexpr bool IS_SHARED_COMPONENT = true;
    const void* Mesh = nullptr;
    void* Material = nullptr;

    friend bool operator==(const GrainMesh&, const GrainMesh&) = default;
};

int g_material = 0; // the address names the shared material

// The returned entity is the source that SpawnGrains copies from. It carries GrainTag like the
// grains themselves, so a selection by GrainTag has to pass over it, or DestroyGrains would take
// the template away between iterations.
Entity MakeGrainTemplate(World& world) {
    return world.CreateEntity(GrainTag{}, GrainTemplateTag{}, engine::TemplateMark{},
                              engine::Position{}, engine::Rotation{}, engine::WorldMatrix{},
                              Velocity{}, Collider{}, Mass{}, BodyHandle{},
                              GrainMesh{nullptr, &g_material});
}

// [Iteration]

constexpr int ENTITIES = 1'000'000;
// One step of a 60 Hz frame: with the velocity (1, 2, 3) each pass moves a position by about
// (0.017, 0.033, 0.05).
constexpr float DT = 1.0f / 60.0f;

struct IterationWorld {
    World Entities;

    IterationWorld() {
        for (int i = 0; i < ENTITIES; ++i) {
            Entities.CreateEntity(engine::Position{glm::vec3(float(i), 0.0f, 0.0f)},
                                  Velocity{glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(0.0f)});
        }
    }
};

// Built at the first call, which both callers make before their timed loop, so filling a million
// entities is not measured. The serial and the parallel benchmark then share the world, and
// positions carry over from one to the other; the work per entity does not depend on their values.
IterationWorld& GetIterationWorld() {
    static IterationWorld world;
    return world;
}

// Does not read its argument: the world holds ENTITIES whatever is passed. The argument is there
// so that the name ends like the baseline's, which is how RatioReporter pairs the two.
void BM_IteratePositionVelocity(benchmark::State& state) {
    World& world = GetIterationWorld().Entities;
    const engine::Selection moving = world.Select<engine::Position, const Velocity>();
    for (auto _ : state) {
        moving.ForEach([](engine::Position& position, const Velocity& velocity) {
            position.Value += velocity.Linear * DT;
        });
        // Makes the compiler treat the written positions as observed, so that it cannot drop or
        // merge the writes of successive passes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * moving.Count());
}

// The same arithmetic on two plain arrays, with no entity framework: the figure the framework's
// iteration is divided by. The count comes from the argument, so that argument must equal ENTITIES
// for a fair ratio.
void BM_IteratePositionVelocity_Baseline(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<glm::vec3> positions(count);
    std::vector<Velocity> velocities(count);
    for (size_t i = 0; i < count; ++i) {
        positions[i] = glm::vec3(float(i), 0.0f, 0.0f);
        velocities[i].Linear = glm::vec3(1.0f, 2.0f, 3.0f);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            positions[i] += velocities[i].Linear * DT;
        }
        // Lets the array's address escape; without that ClobberMemory need not cover it, and the
        // additions could be optimised away.
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The second argument is the worker count, set before the timed loop. Each iteration covers
// scheduling, the work itself and the wait for it.
void BM_IteratePositionVelocityParallel(benchmark::State& state) {
    World& world = GetIterationWorld().Entities;
    JobSystem::SetWorkerCount(static_cast<int>(state.range(1)));
    const engine::Selection moving = world.Select<engine::Position, const Velocity>();
    for (auto _ : state) {
        const JobHandle job =
            moving.ScheduleParallel([](engine::Position& position, const Velocity& velocity) {
                position.Value += velocity.Linear * DT;
            });
        // The next iteration writes the same positions, so this job must have ended first; waiting
        // here also puts the whole job inside the measured time.
        JobSystem::Complete(job);
    }
    state.SetItemsProcessed(state.iterations() * moving.Count());
    // The worker count is global to JobSystem. Without this the benchmarks that run later would
    // inherit the last count set here.
    JobSystem::UseDefaultWorkerCount();
}

// [Grains through command buffers]

constexpr int GRAINS = 10'000;

// Records instantiations from a parallel job keyed by index into a begin-of-frame buffer and
// plays them back, as the emission system and the start of the next frame do.
void SpawnGrains(World& world, Entity grainTemplate, bool likeSpawner) {
    // The pointer is used unchecked: the world must already hold this system, and the benchmarks
    // count on a newly made World having it.
    auto& beginFrame = *world.GetSystem<engine::BeginFrameCommandBufferSystem>();
    const auto writer = beginFrame.CreateCommandBuffer().AsParallelWriter();
    const JobHandle job = JobSystem::ScheduleParallelFor(
        GRAINS, 64, [writer, grainTemplate, likeSpawner](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                // The index i goes along with each command as its key, so the commands of one
                // grain share a key whichever worker records them. The returned entity can be
                // named in further commands of the same buffer before playback.
                const Entity grain = writer.Instantiate(i, grainTemplate);
                // Lays the grains out 100 to a row at a height of 3: grain 250 gets x = 50 * 0.05
                // = 2.5 and z = 2 * 0.05 = 0.1.
                const glm::vec3 at(float(i % 100) * 0.05f, 3.0f, float(i / 100) * 0.05f);
                // Doubles the commands per grain from two (instantiate, set position) to four, so
                // the two runs of BM_InstantiateGrains show what the extra two cost.
                if (likeSpawner) { // what the emission system records per grain
                    writer.RemoveComponent<GrainTemplateTag>(i, grain);
                    glm::mat4 pose(1.0f);
                    // glm matrices are stored by column, and the fourth column is the translation.
                    // The matrix thus agrees with the Position set below.
                    pose[3] = glm::vec4(at, 1.0f);
                    writer.SetComponent(i, grain, engine::WorldMatrix{pose});
                }
                writer.SetComponent(i, grain, engine::Position{at});
            }
        });
    // The job is not completed here. Handing it to the system lets playback wait for it; otherwise
    // the buffer could be read while workers still record into it. The order matters: first the
    // producer, then the update that plays back.
    beginFrame.AddProducer(job);
    world.UpdateInitialization();
}

// Destroys every grain from a parallel job over the grains, as the cleanup system does.
void DestroyGrains(World& world, const engine::Selection& grains) {
    auto& beginFrame = *world.GetSystem<engine::BeginFrameCommandBufferSystem>();
    const auto writer = beginFrame.CreateCommandBuffer().AsParallelWriter();
    // Each grain's index in the selection serves as its key. As in SpawnGrains, the job is
    // registered as a producer before the update, so all grains are gone when this returns.
    const JobHandle job = grains.ScheduleParallel(
        [writer](Entity entity, int index) { writer.Destroy(index, entity); });
    beginFrame.AddProducer(job);
    world.UpdateInitialization();
}

// per_grain is a rate turned upside down, that is, seconds per grain: an iteration of 5 ms over
// 10,000 grains gives 5 ms / 10,000 = 500 ns.
void SetGrainCounters(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * GRAINS);
    state.counters["per_grain"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * GRAINS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Times SpawnGrains alone. The untimed DestroyGrains brings the world back to no grains, so that
// iterations do not get slower as the world fills.
void BM_InstantiateGrains(benchmark::State& state) {
    World world;
    const Entity grainTemplate = MakeGrainTemplate(world);
    const engine::Selection grains = world.Select<GrainTag>();
    const bool likeSpawner = state.range(0) != 0;
    for (auto _ : state) {
        SpawnGrains(world, grainTemplate, likeSpawner);
        state.PauseTiming();
        DestroyGrains(world, grains);
        state.ResumeTiming();
    }
    SetGrainCounters(state);
}

void BM_DestroyGrains(benchmark::State& state) {
    World world;
    const Entity grainTemplate = MakeGrainTemplate(world);
    // Made once, while no grain exists yet, and used in each iteration: the selection finds the
    // grains present when its job is scheduled.
    const engine::Selection grains = world.Select<GrainTag>();
    for (auto _ : state) {
        state.PauseTiming();
        // Spawned the way the emission system does it, with the template tag removed, so that the
        // grains destroyed have the same set of components as those in play.
        SpawnGrains(world, grainTemplate, true);
        state.ResumeTiming();
        DestroyGrains(world, grains);
    }
    SetGrainCounters(state);
}

// [Transforms of stuck grains]

constexpr int STUCK_GRAINS = 20'000;

// Measures one simulation update for grains parented to a single paper. With turning 0 nothing is
// written between updates; with 1 the paper's rotation changes each time, and with it the world
// matrix of each child.
void BM_TransformsStuckGrains(benchmark::State& state) {
    const bool turning = state.range(0) != 0;
    World world;
    world.CreateSystem<engine::TransformSystem>();
    const Entity paper =
        world.CreateEntity(engine::Position{}, engine::Rotation{}, engine::WorldMatrix{});
    for (int i = 0; i < STUCK_GRAINS; ++i) {
        // A grid of 140 columns: the last grain, 19,999, is in column 119 of row 142, at x = 3.57
        // and z = 4.26.
        world.CreateEntity(
            GrainTag{},
            engine::Position{glm::vec3(float(i % 140) * 0.03f, 0.02f, float(i / 140) * 0.03f)},
            engine::Rotation{}, engine::WorldMatrix{}, engine::Parent{paper},
            engine::LocalToParent{}, Collider{}, Mass{}, BodyHandle{},
            GrainMesh{nullptr, &g_material});
    }
    // One full update before timing, so that first-time work on the 20,000 new entities is not
    // charged to the first iteration.
    world.Update();
    float angle = 0.0f;
    for (auto _ : state) {
        if (turning) {
            // A new angle each time, so the write below is a real change. It is made on the main
            // thread, after the jobs of the iteration before were completed.
            angle -= 0.01f;
            world.Get<engine::Rotation>(paper).Value =
                glm::angleAxis(angle, glm::vec3(1.0f, 0.0f, 0.0f));
        }
        world.UpdateSimulation();
        // The update may leave jobs running; completing them here counts their work and frees the
        // rotation for the next write.
        world.CompleteAllJobs();
    }
    state.SetItemsProcessed(state.iterations() * STUCK_GRAINS);
}

// Short runs: the binary is run often and must finish in seconds.
constexpr double MIN_SECONDS = 0.2;

BENCHMARK(BM_IteratePositionVelocity)
    ->Arg(ENTITIES)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(MIN_SECONDS);
BENCHMARK(BM_IteratePositionVelocity_Baseline)
    ->Arg(ENTITIES)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(MIN_SECONDS);
// Four runs, with 1, 2, 4 and 8 workers. RatioReporter searches the names for "threads:", so that
// argument name must stay. Real time is used because the CPU time of the main thread would miss
// what the workers do.
BENCHMARK(BM_IteratePositionVelocityParallel)
    ->ArgsProduct({{ENTITIES}, {1, 2, 4, 8}})
    ->ArgNames({"entities", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(MIN_SECONDS)
    ->UseRealTime();
BENCHMARK(BM_InstantiateGrains)
    ->ArgName("likeSpawner")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(MIN_SECONDS)
    ->UseRealTime();
BENCHMARK(BM_DestroyGrains)->Unit(benchmark::kMicrosecond)->MinTime(MIN_SECONDS)->UseRealTime();
BENCHMARK(BM_TransformsStuckGrains)
    ->ArgName("turning")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(MIN_SECONDS)
    ->UseRealTime();

// Prints, after the table, each benchmark's time as a multiple of its baseline (BM_X against
// BM_X_Baseline with the same arguments) and the parallel speed-up over one thread.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates and failed runs are left out. Times are kept in each benchmark's own
            // unit, so a benchmark and its baseline must be registered with the same one.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                _times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, time] : _times) {
            // Splits the name at its first slash: "BM_X/1000000" is looked up as
            // "BM_X_Baseline/1000000". Without a slash the whole name is the base and the
            // arguments are empty.
            const auto slash = name.find('/');
            const std::string base = name.substr(0, slash);
            const std::string args = slash == std::string::npos ? "" : name.substr(slash);
            const auto baseline = _times.find(base + "_Baseline" + args);
            if (baseline != _times.end()) {
                // Above 1 is slower than the baseline: 3 ms against 2 ms prints 1.50x.
                fmt::print("{} / baseline: {:.2f}x\n", name, time / baseline->second);
            }
            const auto threads = name.find("threads:");
            if (threads != std::string::npos) {
                const auto end = name.find('/', threads);
                const std::string rest = end == std::string::npos ? "" : name.substr(end);
                // Rebuilds the name with one thread and the same text after it, so
                // "…/threads:8/real_time" is compared with "…/threads:1/real_time". The one-thread
                // run itself is skipped below, and nothing is printed when a filter left that run
                // out.
                const auto one = _times.find(name.substr(0, threads) + "threads:1" + rest);
                if (one != _times.end() && one->first != name) {
                    fmt::print("{}: {:.2f}x faster than one thread\n", name, one->second / time);
                }
            }
        }
    }

private:
    std::map<std::string, double> _times;
};

// Makes one grain of each kind and prints its size. The stuck one is a copy of the loose one that
// loses its velocity and gains a parent, the same change of components that sets the grains of
// BM_TransformsStuckGrains apart.
void PrintGrainMemory() {
    World world;
    const Entity loose = world.Instantiate(MakeGrainTemplate(world));
    world.RemoveComponent<GrainTemplateTag>(loose);
    const Entity stuck = world.Instantiate(loose);
    world.RemoveComponent<Velocity>(stuck);
    world.AddComponent(stuck, engine::Parent{loose});
    world.AddComponent(stuck, engine::LocalToParent{});
    for (const auto& [name, grain] : {std::pair{"loose", loose}, std::pair{"stuck", stuck}}) {
        const engine::EntityMemory memory = world.GetEntityMemory(grain);
        fmt::print("bytes per {} grain entity: {} (components {}, overhead {})\n", name,
                   memory.GetTotal(), memory.ComponentBytes, memory.OverheadBytes);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv, so whatever is left afterwards is unknown and
    // ends the program before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    PrintGrainMemory();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
