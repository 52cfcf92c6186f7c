// Speed of the physics layer for sand, beside raw Bullet: piles poured within two seconds (our
// layer, raw Bullet with the layer's settings, raw Bullet as it comes), a finished picture with the
// paper at rest and turning, and reading a step's collision events.
//
// One benchmark iteration is one frame (1/60 s); the mean over the run is the cost of a step.

#include "engine/ecs/World.h"
#include "engine/jobs/JobSystem.h"
#include "engine/physics/BuildPhysicsWorldSystem.h"
#include "engine/physics/CollisionEvent.h"
#include "engine/physics/GrainBody.h"
#include "engine/physics/PhysicsSimulation.h"
#include "engine/physics/StepPhysicsWorldSystem.h"
#include "engine/transforms/LocalToParent.h"
#include "engine/transforms/Parent.h"
#include "engine/transforms/Pose.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/WorldMatrix.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "bench/physics/RawGrainWorld.h"
#include "tests/support/physics/GrainScene.h"

namespace {

using engine::Entity;
using physics_bench::RawGrainWorld;
using physics_bench::RawSettings;

constexpr float DT = 1.0f / 60.0f;
constexpr float HALF = 0.025f;
constexpr int POUR_FRAMES = 120; // two seconds
constexpr int PILE_FRAMES = 180; // the pour and one more second
constexpr uint64_t SEED = 11;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Tags the event reader looks up, as the adhesion job does with its grain and paper tags.
struct GrainTag {};

struct PaperTag {};

// Reads every collision event of the step in a job, with the two lookups per event that the
// adhesion job makes, and returns how long that took (scheduling included).
double ReadEvents(engine::World& world, engine::PhysicsSimulation& simulation, int64_t& counted) {
    const auto grains = world.GetLookup<const GrainTag>();
    const auto papers = world.GetLookup<const PaperTag>();
    const auto hits = std::make_shared<std::atomic<int64_t>>(0);
    const Clock::time_point start = Clock::now();
    const engine::JobHandle job = simulation.ScheduleCollisionEventJob(
        [grains, papers, hits](const engine::CollisionEvent& event) {
            if ((grains.Has(event.EntityA) && papers.Has(event.EntityB))
                || (papers.Has(event.EntityA) && grains.Has(event.EntityB))) {
                hits->fetch_add(1, std::memory_order_relaxed);
            }
        });
    engine::JobSystem::Complete(job);
    const double elapsed = Milliseconds(Clock::now() - start);
    counted += hits->load(std::memory_order_relaxed);
    return elapsed;
}

// [Piles]

void ReportPile(benchmark::State& state, double stepMs, double readMs, int64_t events,
                int sleeping) {
    const auto frames = static_cast<double>(state.iterations());
    state.counters["events_per_step"] = static_cast<double>(events) / frames;
    state.counters["asleep_at_end"] = sleeping;
    if (stepMs > 0.0) {
        state.counters["event_read_share"] = readMs / stepMs;
    }
    state.SetItemsProcessed(state.iterations());
}

// Our layer: entities with the physics systems, one world update (and its step) per frame.
void BM_Pile(benchmark::State& state) {
    const int grains = static_cast<int>(state.range(0));
    engine::World world;
    engine::CreatePhysicsSystems(world);
    world.SetDeltaTime(DT);
    world.AddComponent(testing_support::MakePaper(world), PaperTag{});
    testing_support::PourPattern pour(grains, POUR_FRAMES, {0.0f, 3.0f, 0.0f}, SEED);
    engine::PhysicsSimulation& simulation =
        world.GetSystem<engine::StepPhysicsWorldSystem>()->GetSimulation();
    int frame = 0;
    int64_t events = 0;
    int64_t grainPaper = 0;
    double stepMs = 0.0;
    double readMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const engine::BodyPose& pose : pour.Frame(frame++)) {
            world.AddComponent(testing_support::MakeGrain(world, pose), GrainTag{});
        }
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        world.Update();
        simulation.Complete();
        stepMs += Milliseconds(Clock::now() - start);
        state.PauseTiming();
        events += static_cast<int64_t>(simulation.GetCollisionEvents().size());
        readMs += ReadEvents(world, simulation, grainPaper);
        state.ResumeTiming();
    }
    engine::PhysicsWorld& physics =
        world.GetSystem<engine::BuildPhysicsWorldSystem>()->GetPhysicsWorld();
    ReportPile(state, stepMs, readMs, events, physics.GetStats().SleepingBodies);
}

void RawPile(benchmark::State& state, RawSettings settings) {
    const int grains = static_cast<int>(state.range(0));
    RawGrainWorld raw(settings);
    testing_support::PourPattern pour(grains, POUR_FRAMES, {0.0f, 3.0f, 0.0f}, SEED);
    int frame = 0;
    int64_t events = 0;
    for (auto _ : state) {
        for (const engine::BodyPose& pose : pour.Frame(frame++)) {
            raw.AddGrain(pose);
        }
        events += raw.Step(DT);
    }
    ReportPile(state, 0.0, 0.0, events, raw.GetSleepingCount());
}

// Raw Bullet with every setting of the layer: the pair with BM_Pile.
void BM_Pile_Baseline(benchmark::State& state) {
    RawPile(state, RawSettings::LayerSettings);
}

// Raw Bullet with its default settings and box grains.
void BM_Pile_BulletDefaults(benchmark::State& state) {
    RawPile(state, RawSettings::BulletDefaults);
}

BENCHMARK(BM_Pile)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(PILE_FRAMES)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pile_Baseline)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(PILE_FRAMES)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pile_BulletDefaults)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(PILE_FRAMES)
    ->Unit(benchmark::kMillisecond);

// [Picture]

// Where the stream of a picture falls.
enum class StreamOver {
    Floor, // an empty board beside the paper: nothing is poured while the paper turns
    Paper, // onto the picture: pouring over the stuck grains
};

// A finished picture: 20,000 grains stuck to the paper (static children of it), 5,000 loose
// grains asleep on a tray beside it, and a stream keeping about 500 grains in the air, falling
// onto an empty floor on the other side (or onto the paper). The loose grains lie on the tray, not
// on the paper: turning the paper tips loose grains off it (the point of the stage end), so their
// sliding is the stage end's work, not the picture's.
class Picture {
public:
    static constexpr int STUCK = 20000;
    static constexpr int LOOSE = 5000;
    static constexpr int STREAM_PER_FRAME = 10;
    static constexpr int STREAM_LIFE = 60; // frames: about 47 falling, the rest landing

    explicit Picture(StreamOver stream)
        : _streamOver(stream) {
        engine::CreatePhysicsSystems(_world);
        _world.SetDeltaTime(DT);
        _paper = testing_support::MakePaper(_world);
        _world.AddComponent(_paper, PaperTag{});
        _paperCentre = _world.Get<const engine::Position>(_paper).Value;
        StickGrains();
        LayLooseGrains();
        if (_streamOver == StreamOver::Floor) {
            MakeBoard({-7.0f, 0.0f, 0.0f});
        }
        for (int frame = 0; frame < 120; ++frame) {
            Frame(false, nullptr);
        }
    }

    engine::World& GetWorld() { return _world; }

    engine::PhysicsSimulation& Simulation() {
        return _world.GetSystem<engine::StepPhysicsWorldSystem>()->GetSimulation();
    }

    engine::PhysicsStats Stats() {
        return _world.GetSystem<engine::BuildPhysicsWorldSystem>()->GetPhysicsWorld().GetStats();
    }

    // One frame; the entity work of the stream is left out of the timing when state is given.
    void Frame(bool turning, benchmark::State* state) {
        if (state != nullptr) {
            state->PauseTiming();
        }
        Stream();
        if (turning) {
            TurnPaper();
        }
        ++_frame;
        if (state != nullptr) {
            state->ResumeTiming();
        }
        _world.Update();
        Simulation().Complete();
    }

private:
    void StickGrains() {
        const engine::GrainBody grain = engine::MakeGrainBody();
        const glm::mat4 paperWorld = _world.Get<const engine::WorldMatrix>(_paper).Value;
        const int columns = 121;
        const int rows = STUCK / columns + 1;
        const float spacing = 3.9f / static_cast<float>(columns);
        for (int i = 0; i < STUCK; ++i) {
            const float x = -1.95f + spacing * static_cast<float>(i % columns);
            const float z =
                -2.7f + 5.4f / static_cast<float>(rows) * static_cast<float>(i / columns);
            // In the paper's space: its centre is half its depth below its top face.
            const glm::vec3 local(x, -_paperCentre.y + HALF, z);
            const glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
            const Entity stuck = _world.CreateEntity(
                grain.Shape, engine::Position{local}, engine::Rotation{rotation},
                engine::Parent{_paper}, engine::LocalToParent{engine::ComposePose(local, rotation)},
                engine::WorldMatrix{paperWorld * engine::ComposePose(local, rotation)});
            _world.AddComponent(stuck, GrainTag{});
        }
    }

    // A 4.5 x 4.5 board with its top face at y = 0, centred at centre in x and z.
    void MakeBoard(glm::vec3 centre) {
        testing_support::PaperShape shape;
        shape.Size = {4.5f, 4.5f};
        const Entity board = testing_support::MakePaper(_world, shape, 0.0f);
        const glm::vec3 at(centre.x, -shape.Depth * 0.5f, centre.z);
        _world.SetComponent(board, engine::Position{at});
        _world.SetComponent(board, engine::WorldMatrix{engine::ComposePose(at, {1, 0, 0, 0})});
    }

    void LayLooseGrains() {
        MakeBoard({7.0f, 0.0f, 0.0f});
        const int side = 71;
        for (int i = 0; i < LOOSE; ++i) {
            const glm::vec3 at(7.0f - 2.1f + 0.06f * static_cast<float>(i % side), HALF,
                               -2.1f + 0.06f * static_cast<float>(i / side));
            _world.AddComponent(testing_support::MakeGrain(_world, {at}), GrainTag{});
        }
    }

    void Stream() {
        while (!_stream.empty() && _stream.front().second + STREAM_LIFE <= _frame) {
            _world.Destroy(_stream.front().first);
            _stream.pop_front();
        }
        const float x = _streamOver == StreamOver::Floor ? -7.0f : 0.0f;
        for (int i = 0; i < STREAM_PER_FRAME; ++i) {
            const glm::vec3 at(x + _random.Range(-1.8f, 1.8f), 3.0f + _random.Range(0.0f, 0.1f),
                               _random.Range(-2.0f, 2.0f));
            const Entity grain = testing_support::MakeGrain(_world, {at});
            _world.AddComponent(grain, GrainTag{});
            _stream.emplace_back(grain, _frame);
        }
    }

    // Back and forth between flat and 45 degrees about the world x axis, every two seconds, as
    // the stage end turns it (about the world origin).
    void TurnPaper() {
        const float phase = 2.0f * 3.14159265f * static_cast<float>(_frame) / 120.0f;
        const float degrees = -45.0f * 0.5f * (1.0f - std::cos(phase));
        const glm::quat turn = glm::angleAxis(glm::radians(degrees), glm::vec3(1, 0, 0));
        const glm::vec3 centre = turn * _paperCentre;
        _world.SetComponent(_paper, engine::Position{centre});
        _world.SetComponent(_paper, engine::Rotation{turn});
        _world.SetComponent(_paper, engine::WorldMatrix{engine::ComposePose(centre, turn)});
    }

    StreamOver _streamOver;
    engine::World _world;
    Entity _paper;
    glm::vec3 _paperCentre{0.0f};
    std::deque<std::pair<Entity, int>> _stream;
    engine::RandomGenerator _random{SEED};
    int _frame = 0;
};

// range(0): 1 while the paper turns (0: at rest); range(1): 1 with the stream over the paper
// (0: over the empty floor).
void BM_Picture(benchmark::State& state) {
    Picture picture(state.range(1) != 0 ? StreamOver::Paper : StreamOver::Floor);
    const bool turning = state.range(0) != 0;
    for (auto _ : state) {
        picture.Frame(turning, &state);
    }
    const engine::PhysicsStats stats = picture.Stats();
    state.counters["bodies"] = stats.Bodies;
    state.counters["asleep"] = stats.SleepingBodies;
    state.SetItemsProcessed(state.iterations());
}

// Reading a step's collision events in a job, in the picture: the time of the reading alone.
void BM_PictureEvents(benchmark::State& state) {
    Picture picture(state.range(1) != 0 ? StreamOver::Paper : StreamOver::Floor);
    const bool turning = state.range(0) != 0;
    int64_t events = 0;
    int64_t grainPaper = 0;
    double stepMs = 0.0;
    double readMs = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        picture.Frame(turning, nullptr);
        stepMs += Milliseconds(Clock::now() - start);
        events += static_cast<int64_t>(picture.Simulation().GetCollisionEvents().size());
        const double read = ReadEvents(picture.GetWorld(), picture.Simulation(), grainPaper);
        readMs += read;
        state.SetIterationTime(read / 1000.0);
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["events_per_step"] = static_cast<double>(events) / frames;
    state.counters["event_read_share"] = readMs / stepMs;
}

BENCHMARK(BM_Picture)
    ->ArgNames({"turning", "onto_paper"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(240)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureEvents)
    ->ArgNames({"turning", "onto_paper"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Iterations(240)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
