#include "engine/physics/granular/GrainSolver.h"

#include "engine/core/Random.h"
#include "engine/jobs/JobSystem.h"
#include "engine/physics/PhysicsSettings.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using engine::BodyPose;
using engine::Collider;
using engine::Entity;
using engine::granular::GrainColliderDesc;
using engine::granular::GrainMaterial;
using engine::granular::GrainShape;
using engine::granular::GrainSolver;

constexpr float DT = 1.0f / 60.0f;
constexpr float R = 0.025f; // a grain's radius

GrainMaterial Sand() {
    GrainMaterial sand;
    sand.Radius = R;
    sand.Friction = 0.4f;
    return sand;
}

GrainShape ShapeOf(const Collider& collider, std::span<const glm::vec3> hull = {}) {
    GrainShape shape;
    EXPECT_EQ(engine::granular::MakeGrainShape(collider, hull, shape), "");
    return shape;
}

int32_t AddCollider(GrainSolver& solver, const GrainShape& shape, const BodyPose& pose,
                    int32_t owner = 1) {
    GrainColliderDesc desc;
    desc.Owner = {owner, 1};
    desc.Friction = 0.8f;
    desc.RaisesEvents = true;
    return solver.AddCollider(desc, shape, pose);
}

// Sets the job system's thread count for a test and back after it.
class Threads {
public:
    explicit Threads(int count) { engine::JobSystem::SetWorkerCount(count); }

    ~Threads() { engine::JobSystem::UseDefaultWorkerCount(); }
};

// [Colliders]

struct Solid {
    const char* Name;
    Collider Shape;
    std::vector<glm::vec3> Hull;
    BodyPose Pose;
};

const std::vector<glm::vec3> WEDGE{{-1, -1, -1}, {1, -1, -1}, {-1, -1, 1},
                                   {1, -1, 1},   {-1, 0, -1}, {-1, 0, 1}};

class GrainOnEachSolid : public testing::TestWithParam<Solid> {};

// Dropped onto each kind of solid, a grain comes to touch its surface and never sinks into it.
TEST_P(GrainOnEachSolid, TouchesItsSurfaceAndNeverSinksIn) {
    const Solid& solid = GetParam();
    GrainSolver solver({});
    const GrainShape shape = ShapeOf(solid.Shape, solid.Hull);
    AddCollider(solver, shape, solid.Pose);
    const glm::vec3 above = solid.Pose.Position + glm::vec3(0.0f, 1.5f, 0.0f);
    const int32_t grain = solver.AddGrain({2, 1}, Sand(), {above}, {});
    bool touched = false;
    for (int frame = 0; frame < 90; ++frame) {
        solver.Step(DT);
        const glm::vec3 p = solver.GetWorldPose(grain).Position;
        const glm::vec3 local = glm::conjugate(solid.Pose.Rotation) * (p - solid.Pose.Position);
        const float gap = engine::granular::FindSurface(shape, local, local).Distance - R;
        ASSERT_GT(gap, -0.1f * R) << "frame " << frame;
        touched = touched || gap < 0.002f;
    }
    EXPECT_TRUE(touched);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GrainOnEachSolid,
    testing::Values(Solid{"Box", Collider::MakeBox({1, 0.1f, 1}), {}, {{0, -0.1f, 0}}},
                    Solid{"Sphere", Collider::MakeSphere(0.5f), {}, {{0, -0.5f, 0}}},
                    Solid{"LyingCapsule",
                          Collider::MakeCapsule(0.2f, 0.8f),
                          {},
                          {{0, -0.2f, 0}, glm::angleAxis(1.5707964f, glm::vec3(0, 0, 1))}},
                    Solid{"Wedge", Collider::MakeConvexMesh({0}), WEDGE, {{0.2f, 0, 0}}},
                    Solid{"TurnedBox",
                          Collider::MakeBox({1, 0.1f, 1}),
                          {},
                          {{0, -0.3f, 0}, glm::angleAxis(0.3f, glm::vec3(1, 0, 0))}}),
    [](const auto& param) { return std::string(param.param.Name); });

// A platform moving sideways carries the grain that rests on it.
TEST(GrainSolver, AMovingColliderCarriesWhatRestsOnIt) {
    GrainSolver solver({});
    const int32_t platform =
        AddCollider(solver, ShapeOf(Collider::MakeBox({1, 0.1f, 1})), {{0, -0.1f, 0}});
    const int32_t grain = solver.AddGrain({2, 1}, Sand(), {{0.1f, R, 0}}, {});
    for (int frame = 0; frame < 30; ++frame) {
        solver.Step(DT);
    }
    // It starts at once, so the grain slips and rolls at first; once friction has caught up, the
    // grain goes as fast as the platform, on it.
    const float speed = 0.6f; // units per second
    glm::vec3 caughtUp(0.0f);
    for (int frame = 1; frame <= 90; ++frame) {
        solver.SetColliderPose(platform, {{speed * DT * static_cast<float>(frame), -0.1f, 0}});
        solver.Step(DT);
        if (frame == 60) {
            caughtUp = solver.GetWorldPose(grain).Position;
        }
    }
    const glm::vec3 p = solver.GetWorldPose(grain).Position;
    EXPECT_NEAR(p.x - caughtUp.x, speed * 0.5f, 0.03f);
    EXPECT_NEAR(p.y, R, 0.003f);
}

// [The paper's turn]

// A sheet like the game's paper (its glued face at local y = 0, facing local -y, turned half a
// turn about z to face up), a layer of stuck grains on part of it and loose grains heaped over
// everything, turned up to -90 degrees about the world x axis in one second.
class TurningSheet : public testing::Test {
protected:
    static constexpr glm::vec2 SIZE{2.0f, 2.0f};
    static constexpr float THICKNESS = 0.02f;

    TurningSheet() {
        std::vector<glm::vec3> corners;
        for (const float y : {0.0f, THICKNESS}) {
            for (const glm::vec2 c :
                 {glm::vec2(0), glm::vec2(SIZE.x, 0), SIZE, glm::vec2(0, SIZE.y)}) {
                corners.emplace_back(c.x, y, c.y);
            }
        }
        _hull = corners;
        _shape = ShapeOf(Collider::MakeConvexMesh({0}), _hull);
        _sheet = AddCollider(solver, _shape, PoseAt(0.0f), PAPER.Index);
        // Stuck grains over the near half, one layer.
        for (float x = 0.1f; x < SIZE.x - 0.1f; x += 2.0f * R) {
            for (float z = 0.1f; z < SIZE.y * 0.5f; z += 2.0f * R) {
                _stuck.emplace_back(x, -R, z);
                solver.AddStuckGrain({_next++, 1}, Sand(), PAPER, {_stuck.back()}, PoseAt(0.0f));
            }
        }
        // Loose grains falling onto all of it.
        engine::RandomGenerator random(4);
        for (int i = 0; i < 900; ++i) {
            const glm::vec3 local(random.Range(0.1f, SIZE.x - 0.1f), -0.3f - 0.06f * (i / 150),
                                  random.Range(0.1f, SIZE.y - 0.1f));
            _loose.push_back(solver.AddGrain({_next++, 1}, Sand(), {ToWorld(0.0f, local)}, {}));
        }
        for (int frame = 0; frame < 90; ++frame) {
            solver.Step(DT);
        }
    }

    static BodyPose PoseAt(float degrees) {
        const glm::quat rest = glm::angleAxis(3.1415927f, glm::vec3(0, 0, 1));
        return {glm::vec3(0.0f), glm::angleAxis(glm::radians(degrees), glm::vec3(1, 0, 0)) * rest};
    }

    static glm::vec3 ToWorld(float degrees, glm::vec3 local) {
        const BodyPose pose = PoseAt(degrees);
        return pose.Position + pose.Rotation * local;
    }

    static glm::vec3 ToLocal(float degrees, glm::vec3 world) {
        const BodyPose pose = PoseAt(degrees);
        return glm::conjugate(pose.Rotation) * (world - pose.Position);
    }

    void Turn(float degrees) {
        solver.SetColliderPose(_sheet, PoseAt(degrees));
        solver.SetParentPose(PAPER, PoseAt(degrees));
        solver.Step(DT);
        _degrees = degrees;
    }

    // Why a loose grain is where no grain may be, or an empty string.
    std::string Trespass(int32_t grain) const {
        const glm::vec3 local = ToLocal(_degrees, solver.GetWorldPose(grain).Position);
        const bool over = local.x > 0.0f && local.x < SIZE.x && local.z > 0.0f && local.z < SIZE.y;
        if (over && local.y > -0.5f * R && local.y < THICKNESS + 0.5f * R) {
            return "in the sheet";
        }
        for (const glm::vec3& stuck : _stuck) {
            if (glm::distance(stuck, local) < 1.4f * R) {
                return "in a stuck grain";
            }
        }
        return {};
    }

    // The loose grains still on the sheet that touch no stuck grain, nor a loose grain that
    // does, however many grains removed (what lies on bare paper).
    std::vector<glm::vec3> OnBarePaper() const {
        std::vector<glm::vec3> held = _stuck;
        std::vector<glm::vec3> rest;
        for (const int32_t grain : _loose) {
            const glm::vec3 p = solver.GetWorldPose(grain).Position;
            const glm::vec3 local = ToLocal(_degrees, p);
            if (local.y > -3.0f * R && p.y > -0.5f) {
                rest.push_back(local);
            }
        }
        for (bool found = true; found;) {
            found = false;
            for (auto it = rest.begin(); it != rest.end();) {
                const bool touches = std::any_of(held.begin(), held.end(), [&](glm::vec3 h) {
                    return glm::distance(h, *it) < 2.0f * R * 1.1f;
                });
                if (!touches) {
                    ++it;
                    continue;
                }
                held.push_back(*it);
                it = rest.erase(it);
                found = true;
            }
        }
        return rest;
    }

    static constexpr Entity PAPER{1, 1};
    GrainSolver solver{engine::PhysicsSettings{}};
    std::vector<int32_t> _loose;
    std::vector<glm::vec3> _stuck;
    std::vector<glm::vec3> _hull;
    GrainShape _shape;
    int32_t _sheet = -1;
    int32_t _next = 2;
    float _degrees = 0.0f;
};

TEST_F(TurningSheet, NoGrainPassesThroughTheSheetOrItsStuckGrainsAndBarePaperIsSoonClear) {
    for (int frame = 1; frame <= 60; ++frame) {
        Turn(-1.5f * static_cast<float>(frame));
        for (const int32_t grain : _loose) {
            ASSERT_EQ(Trespass(grain), "") << "grain " << grain << " at frame " << frame;
        }
    }
    // A second and a half after the turn, what is left on the upright sheet rests on stuck
    // grains: bare paper holds none.
    for (int frame = 0; frame < 90; ++frame) {
        Turn(-90.0f);
    }
    for (const glm::vec3& local : OnBarePaper()) {
        ADD_FAILURE() << "a loose grain still on bare paper at (" << local.x << ", " << local.z
                      << ")";
    }
}

// [Sleep]

TEST(GrainSolver, SleepersWakeWhenWhatHoldsThemUpGoesOrMoves) {
    GrainSolver solver({});
    const int32_t floor =
        AddCollider(solver, ShapeOf(Collider::MakeBox({1, 0.1f, 1})), {{0, -0.1f, 0}});
    const int32_t bottom = solver.AddGrain({2, 1}, Sand(), {{0, R, 0}}, {});
    const int32_t top = solver.AddGrain({3, 1}, Sand(), {{0, 3.0f * R, 0}}, {});
    const int32_t aside = solver.AddGrain({4, 1}, Sand(), {{0.5f, R, 0}}, {});
    for (int frame = 0; frame < 30; ++frame) {
        solver.Step(DT);
    }
    ASSERT_TRUE(solver.IsAsleep(bottom) && solver.IsAsleep(top) && solver.IsAsleep(aside));
    solver.RemoveGrain(bottom);
    solver.Step(DT);
    EXPECT_FALSE(solver.IsAsleep(top)) << "what it rested on went";
    EXPECT_TRUE(solver.IsAsleep(aside)) << "far from it";
    for (int frame = 0; frame < 30; ++frame) {
        solver.Step(DT);
    }
    EXPECT_NEAR(solver.GetWorldPose(top).Position.y, R, 0.002f) << "it fell to the floor";
    EXPECT_TRUE(solver.IsAsleep(top));
    solver.SetColliderPose(floor, {{0, -0.09f, 0}});
    solver.Step(DT);
    EXPECT_FALSE(solver.IsAsleep(aside)) << "the floor under it moved";
    solver.SetGrainState(top, {{0, 0.5f, 0}}, {});
    EXPECT_FALSE(solver.IsAsleep(top)) << "set by a system";
}

TEST(GrainSolver, CountsAGrainThatLandsOnceAndSilenceWhenNothingMoves) {
    GrainSolver solver({});
    AddCollider(solver, ShapeOf(Collider::MakeBox({1, 0.1f, 1})), {{0, -0.1f, 0}});
    solver.AddGrain({2, 1}, Sand(), {{0, 0.5f, 0}}, {});
    int landed = 0;
    for (int frame = 0; frame < 60; ++frame) {
        solver.Step(DT);
        landed += solver.GetActivity().Landed;
    }
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(solver.GetActivity().Awake, 0);
    EXPECT_EQ(solver.GetActivity().SlidingSpeed, 0.0f);
}

// [Determinism]

// A scene that exercises every part of a step: a pour onto a floor and a heap, grains stuck to a
// parent that turns, a collider that moves, grains falling asleep and woken.
uint64_t PlayFixedScene(int threads) {
    const Threads pool(threads);
    GrainSolver solver({});
    AddCollider(solver, ShapeOf(Collider::MakeBox({2, 0.1f, 2})), {{0, -0.1f, 0}});
    const int32_t paddle =
        AddCollider(solver, ShapeOf(Collider::MakeBox({0.3f, 0.05f, 0.3f})), {{0.8f, 0.3f, 0}}, 2);
    const Entity parent{3, 1};
    for (int i = 0; i < 60; ++i) {
        solver.AddStuckGrain({100 + i, 1}, Sand(), parent,
                             {{-0.6f + 0.05f * static_cast<float>(i % 12), 0.2f,
                               0.05f * static_cast<float>(i / 12)}},
                             {});
    }
    engine::RandomGenerator random(12);
    int next = 1000;
    for (int frame = 0; frame < 150; ++frame) {
        if (frame < 100) {
            for (int i = 0; i < 6; ++i) {
                solver.AddGrain({next++, 1}, Sand(),
                                {{random.Range(-1.0f, 1.0f), 1.0f + 0.06f * static_cast<float>(i),
                                  random.Range(-0.3f, 0.3f)}},
                                {glm::vec3(0, -2.0f, 0), glm::vec3(0)});
            }
        }
        const float t = static_cast<float>(frame) * DT;
        solver.SetColliderPose(paddle, {{0.8f, 0.3f, 0.5f * std::sin(3.0f * t)}});
        solver.SetParentPose(parent, {{0, 0, 0}, glm::angleAxis(0.4f * t, glm::vec3(1, 0, 0))});
        solver.Step(DT);
    }
    return solver.HashState();
}

TEST(GrainSolver, GivesTheSameBitsOnAnyNumberOfThreadsAndTheHashItAlwaysHad) {
    const uint64_t one = PlayFixedScene(1);
    for (const int threads : {2, 4, 8}) {
        EXPECT_EQ(PlayFixedScene(threads), one) << threads << " threads";
    }
    // The same build gives the same bits on every machine (no fused multiply-adds, no library
    // mathematics but sqrt): a change of this number is a change of the solver's results.
    EXPECT_EQ(one, 15625703733627695233u) << "state hash " << one;
}

} // namespace
