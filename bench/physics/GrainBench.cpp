// Speed of the granular solver on a finished picture: the stage end's turn, step by step.

#include "engine/jobs/JobSystem.h"
#include "engine/physics/granular/GrainSolver.h"

#include <benchmark/benchmark.h>

#include "bench/physics/BulletPicture.h"
#include "bench/physics/PictureFixture.h"

namespace {

constexpr float DT = 1.0f / 60.0f;

const std::vector<physics_bench::PictureGrain>& Picture() {
    static const std::vector<physics_bench::PictureGrain> grains =
        physics_bench::LoadPicture(physics_bench::PictureFixturePath()).Value();
    return grains;
}

// range(0): threads. One iteration is one frame of the turn: the paper from flat to upright over
// sixty frames, then on.
void BM_Turn(benchmark::State& state) {
    engine::JobSystem::SetWorkerCount(static_cast<int>(state.range(0)));
    physics_bench::PictureWorld picture(Picture());
    for (int frame = 0; frame < 30; ++frame) {
        picture.Step(DT);
    }
    int frame = 0;
    for (auto _ : state) {
        picture.TurnPaper(-90.0f * std::min(1.0f, static_cast<float>(++frame) / 60.0f));
        picture.Step(DT);
    }
    state.counters["awake"] = picture.GetPhysics().CountAwakeBodies();
    state.counters["grains"] = static_cast<double>(Picture().size());
    engine::JobSystem::UseDefaultWorkerCount();
}

// The same frames in Bullet (one thread: Debian's Bullet steps on one).
void BM_Turn_Baseline(benchmark::State& state) {
    physics_bench::BulletPicture picture(Picture());
    for (int frame = 0; frame < 30; ++frame) {
        picture.Step(DT);
    }
    int frame = 0;
    for (auto _ : state) {
        picture.TurnPaper(-90.0f * std::min(1.0f, static_cast<float>(++frame) / 60.0f));
        picture.Step(DT);
    }
    state.counters["awake"] = picture.CountAwake();
}

BENCHMARK(BM_Turn)->Arg(1)->Arg(4)->Arg(8)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Turn_Baseline)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
