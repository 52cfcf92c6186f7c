// Speed of the granular solver on a finished picture, each beside the same frames in Bullet:
//   BM_Turn       the stage end's turn (every loose grain awake), by threads
//   BM_Pour       a stream onto the settled picture, about 500 grains moving, 4 threads
//   BM_ScaleTurn  the turn of a picture five times as large (about 105,000 grains), 8 threads
//   BM_ScalePour  a stream onto it with up to 2,000 moving, 8 threads
// One iteration is one frame (1/60 s) of the physics alone (no entity world around it).

#include "engine/jobs/JobSystem.h"
#include "engine/physics/granular/GrainSolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/physics/BulletPicture.h"
#include "bench/physics/PictureFixture.h"

namespace {

using physics_bench::BulletPicture;
using physics_bench::PaperPlan;
using physics_bench::PictureGrain;
using physics_bench::PictureWorld;
using physics_bench::SandStream;

constexpr float DT = 1.0f / 60.0f;
constexpr int SETTLE_FRAMES = 30; // the dump's grains come to rest first
constexpr int SCALE_COPIES = 5;
constexpr uint64_t SEED = 3;

const std::vector<PictureGrain>& Picture() {
    static const std::vector<PictureGrain> grains =
        physics_bench::LoadPicture(physics_bench::PictureFixturePath()).Value();
    return grains;
}

const std::vector<PictureGrain>& LargePicture() {
    static const std::vector<PictureGrain> grains =
        physics_bench::TilePicture(Picture(), SCALE_COPIES, PaperPlan{}.Size.x);
    return grains;
}

PaperPlan LargePaper() {
    PaperPlan paper;
    paper.Size.x *= static_cast<float>(SCALE_COPIES);
    return paper;
}

float TurnAt(int frame) {
    return -90.0f * std::min(1.0f, static_cast<float>(frame) / 60.0f);
}

// Sets the thread count for one benchmark and back to the default after it.
class Threads {
public:
    explicit Threads(int64_t count) { engine::JobSystem::SetWorkerCount(static_cast<int>(count)); }

    ~Threads() { engine::JobSystem::UseDefaultWorkerCount(); }
};

template <class World>
void Turn(benchmark::State& state, World& world) {
    for (int frame = 0; frame < SETTLE_FRAMES; ++frame) {
        world.Step(DT);
    }
    int frame = 0;
    for (auto _ : state) {
        world.TurnPaper(TurnAt(++frame));
        world.Step(DT);
    }
}

// Pours perFrame grains a frame; the first warmup frames fill the air, then the timing starts.
template <class World>
void Pour(benchmark::State& state, World& world, glm::vec2 paper, int perFrame, int warmup) {
    SandStream stream(paper, SEED);
    for (int frame = 0; frame < SETTLE_FRAMES + warmup; ++frame) {
        if (frame >= SETTLE_FRAMES) {
            for (const engine::BodyPose& pose : stream.Next(perFrame)) {
                world.AddGrain(pose);
            }
        }
        world.Step(DT);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (const engine::BodyPose& pose : stream.Next(perFrame)) {
            world.AddGrain(pose);
        }
        state.ResumeTiming();
        world.Step(DT);
    }
}

// [The turn]

// range(0): threads.
void BM_Turn(benchmark::State& state) {
    const Threads threads(state.range(0));
    PictureWorld picture(Picture());
    Turn(state, picture);
    state.counters["awake"] = picture.GetPhysics().CountAwakeBodies();
    state.counters["grains"] = static_cast<double>(Picture().size());
}

// The same frames in Bullet (Debian's Bullet steps on one thread).
void BM_Turn_Baseline(benchmark::State& state) {
    BulletPicture picture(Picture());
    Turn(state, picture);
    state.counters["awake"] = picture.CountAwake();
}

BENCHMARK(BM_Turn)->Arg(1)->Arg(4)->Arg(8)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Turn_Baseline)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond);

// [The pour]

constexpr int POUR_PER_FRAME = 8;   // about 500 moving at once: the fall takes 47 frames
constexpr int POUR_WARMUP = 60;     // frames before the air holds its share of the stream
constexpr int SCALE_PER_FRAME = 32; // about 2,000 moving

// range(0): threads.
void BM_Pour(benchmark::State& state) {
    const Threads threads(state.range(0));
    PictureWorld picture(Picture());
    Pour(state, picture, PaperPlan{}.Size, POUR_PER_FRAME, POUR_WARMUP);
    state.counters["awake"] = picture.GetPhysics().CountAwakeBodies();
}

void BM_Pour_Baseline(benchmark::State& state) {
    BulletPicture picture(Picture());
    Pour(state, picture, PaperPlan{}.Size, POUR_PER_FRAME, POUR_WARMUP);
    state.counters["awake"] = picture.CountAwake();
}

BENCHMARK(BM_Pour)->Arg(1)->Arg(4)->Iterations(120)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pour_Baseline)->Arg(4)->Iterations(120)->Unit(benchmark::kMillisecond);

// [Scale]

void BM_ScaleTurn(benchmark::State& state) {
    const Threads threads(state.range(0));
    PictureWorld picture(LargePicture(), LargePaper());
    Turn(state, picture);
    state.counters["awake"] = picture.GetPhysics().CountAwakeBodies();
    state.counters["grains"] = static_cast<double>(LargePicture().size());
}

void BM_ScalePour(benchmark::State& state) {
    const Threads threads(state.range(0));
    PictureWorld picture(LargePicture(), LargePaper());
    Pour(state, picture, LargePaper().Size, SCALE_PER_FRAME, POUR_WARMUP);
    state.counters["awake"] = picture.GetPhysics().CountAwakeBodies();
}

BENCHMARK(BM_ScaleTurn)->Arg(8)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalePour)->Arg(8)->Iterations(120)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
