#include "engine/core/Random.h"
#include "engine/physics/Velocity.h"
#include "engine/transforms/Position.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "PhysicsTestWorld.h"
#include "tests/support/physics/GrainScene.h"

namespace {

using engine::Entity;
using testing_support::DT;
using testing_support::PhysicsTest;

constexpr float HALF = 0.025f; // the grain's half extent
constexpr float GRAVITY = 9.81f;

bool Touches(const std::vector<engine::CollisionEvent>& events, Entity a, Entity b) {
    return std::any_of(events.begin(), events.end(), [a, b](const engine::CollisionEvent& e) {
        return (e.EntityA == a && e.EntityB == b) || (e.EntityA == b && e.EntityB == a);
    });
}

struct Drop {
    const char* Name;
    float Height; // of the grain's lowest face above the paper, units
};

class FreeFall : public PhysicsTest, public testing::WithParamInterface<Drop> {};

TEST_P(FreeFall, HitsThePaperWithinAFrameOfTheClosedFormTime) {
    const Drop& drop = GetParam();
    const Entity paper = testing_support::MakePaper(world);
    const Entity grain = testing_support::MakeGrain(world, {{0.3f, drop.Height + HALF, -0.2f}});
    int frames = 0;
    while (frames < 600) {
        RunFrames(1);
        ++frames;
        if (Touches(CopyCollisionEvents(), grain, paper)) {
            break;
        }
    }
    const float expected = std::sqrt(2.0f * drop.Height / GRAVITY);
    EXPECT_NEAR(static_cast<float>(frames) * DT, expected, DT);
}

INSTANTIATE_TEST_SUITE_P(Heights, FreeFall,
                         testing::Values(Drop{"HalfAUnit", 0.5f}, Drop{"OneUnit", 1.0f},
                                         Drop{"ThreeUnits", 3.0f}),
                         [](const auto& param) { return std::string(param.param.Name); });

struct Sheet {
    const char* Name;
    float Depth; // of the paper's collider, units
};

class NoTunnelling : public PhysicsTest, public testing::WithParamInterface<Sheet> {};

// Grains falling three units reach 7.7 units per second, 0.13 units a step: five times a grain's
// size, and far more than a thin sheet's thickness. Looked at every frame: none is ever inside the
// paper or under it within its rectangle (a grain that rolls off an edge may fall past it).
TEST_P(NoTunnelling, GrainsFallingFromThreeUnitsStayAboveThePaper) {
    testing_support::PaperShape shape;
    shape.Depth = GetParam().Depth;
    testing_support::MakePaper(world, shape);
    std::vector<Entity> grains;
    engine::RandomGenerator random(7);
    for (int i = 0; i < 200; ++i) {
        const glm::vec3 at(random.Range(-1.8f, 1.8f), 3.0f + random.Range(0.0f, 1.0f),
                           random.Range(-2.5f, 2.5f));
        grains.push_back(testing_support::MakeGrain(world, {at}));
    }
    int landed = 0;
    for (int frame = 0; frame < 90; ++frame) {
        RunFrames(1);
        Simulation().Complete();
        landed = 0;
        for (const Entity grain : grains) {
            const glm::vec3 p = world.Get<const engine::Position>(grain).Value;
            const bool over =
                std::abs(p.x) < shape.Size.x * 0.5f && std::abs(p.z) < shape.Size.y * 0.5f;
            if (over) {
                ASSERT_GT(p.y, HALF * 0.5f) << "grain " << grain.Index << " went into the paper";
                landed += p.y < 2.0f * HALF ? 1 : 0;
            }
        }
    }
    EXPECT_GT(landed, 150) << "most lie on the paper";
}

INSTANTIATE_TEST_SUITE_P(Papers, NoTunnelling,
                         testing::Values(Sheet{"Deep", 0.2f}, Sheet{"ThinSheet", 0.01f}),
                         [](const auto& param) { return std::string(param.param.Name); });

// A poured heap: its top is high above the paper in the middle and falls off towards its rim,
// and no grain is pressed into the paper under it.
class Pile : public PhysicsTest {
protected:
    void Pour(int grains, int frames) {
        testing_support::MakePaper(world);
        testing_support::PourPattern pour(grains, frames);
        for (int frame = 0; frame < frames; ++frame) {
            for (const engine::BodyPose& pose : pour.Frame(frame)) {
                _grains.push_back(testing_support::MakeGrain(world, pose));
            }
            RunFrames(1);
        }
    }

    // The highest grain centre within each ring of 0.1 units around the pour's axis.
    std::vector<float> RingHeights() {
        Simulation().Complete();
        std::vector<float> heights(12, 0.0f);
        for (const Entity grain : _grains) {
            const glm::vec3 p = world.Get<const engine::Position>(grain).Value;
            const auto ring = static_cast<size_t>(std::sqrt(p.x * p.x + p.z * p.z) / 0.1f);
            if (ring < heights.size()) {
                heights[ring] = std::max(heights[ring], p.y);
            }
        }
        return heights;
    }

    std::vector<glm::vec3> Positions() {
        Simulation().Complete();
        std::vector<glm::vec3> positions;
        for (const Entity grain : _grains) {
            positions.push_back(world.Get<const engine::Position>(grain).Value);
        }
        return positions;
    }

    float Lowest() {
        Simulation().Complete();
        float lowest = INFINITY;
        for (const Entity grain : _grains) {
            lowest = std::min(lowest, world.Get<const engine::Position>(grain).Value.y);
        }
        return lowest;
    }

    // The grains that no collision event of the last step names.
    std::vector<Entity> Unnamed() {
        std::set<Entity> named;
        for (const engine::CollisionEvent& event : CopyCollisionEvents()) {
            named.insert(event.EntityA);
            named.insert(event.EntityB);
        }
        std::vector<Entity> unnamed;
        for (const Entity grain : _grains) {
            if (!named.contains(grain)) {
                unnamed.push_back(grain);
            }
        }
        return unnamed;
    }

    std::vector<Entity> _grains;
};

// The slope of a heap's flank in degrees: the surface (the highest grain of each ring of 0.05
// units) fitted by least squares where it stands between a quarter and three quarters of the top.
float FlankDegrees(const std::vector<glm::vec3>& positions) {
    std::vector<float> surface(60, 0.0f);
    for (const glm::vec3& p : positions) {
        const auto ring = static_cast<size_t>(std::sqrt(p.x * p.x + p.z * p.z) / 0.05f);
        if (ring < surface.size()) {
            surface[ring] = std::max(surface[ring], p.y);
        }
    }
    const float top = *std::max_element(surface.begin(), surface.end());
    double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (size_t ring = 0; ring < surface.size(); ++ring) {
        if (surface[ring] < 0.25f * top || surface[ring] > 0.75f * top) {
            continue;
        }
        const double x = (static_cast<double>(ring) + 0.5) * 0.05;
        n += 1.0;
        sx += x;
        sy += surface[ring];
        sxx += x * x;
        sxy += x * surface[ring];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return static_cast<float>(glm::degrees(std::atan(-slope)));
}

// Sand poured from one point three units up makes a cone at the angle of sand, never throws a
// grain above where it was poured, and once settled holds still.
TEST_F(Pile, APourFromOnePointMakesAStillConeOfSand) {
    testing_support::MakePaper(world);
    const int grains = 2500;
    const float pourHeight = 3.0f;
    // A narrow stream: a ring of six around one grain each frame, already falling fast enough
    // that one frame's grains clear the last.
    const std::array<glm::vec2, 7> nozzle{glm::vec2(0.0f),  {0.06f, 0.0f},    {-0.06f, 0.0f},
                                          {0.03f, 0.052f},  {-0.03f, 0.052f}, {0.03f, -0.052f},
                                          {-0.03f, -0.052f}};
    engine::RandomGenerator random(5);
    float highest = 0.0f;
    while (static_cast<int>(_grains.size()) < grains) {
        for (const glm::vec2 hole : nozzle) {
            const glm::vec3 at(hole.x + random.Range(-0.004f, 0.004f), pourHeight,
                               hole.y + random.Range(-0.004f, 0.004f));
            _grains.push_back(testing_support::MakeGrain(world, {at}, {0.0f, -4.0f, 0.0f}));
        }
        RunFrames(1);
        for (const glm::vec3& p : Positions()) {
            highest = std::max(highest, p.y);
        }
    }
    RunFrames(240);
    const std::vector<glm::vec3> settled = Positions();

    const float flank = FlankDegrees(settled);
    RecordProperty("flank_degrees", std::to_string(flank));
    EXPECT_GE(flank, 30.0f);
    EXPECT_LE(flank, 45.0f);
    EXPECT_LE(highest, pourHeight) << "a grain was thrown above the pour";
    // A few grains may skid off the paper's edge, as sand splashes; the heap stays on it, none
    // pressed into it.
    const testing_support::PaperShape paper;
    const auto onPaper = [&paper](glm::vec3 p) {
        return std::abs(p.x) < paper.Size.x * 0.5f && std::abs(p.z) < paper.Size.y * 0.5f;
    };
    const auto left =
        std::count_if(settled.begin(), settled.end(), [&](glm::vec3 p) { return !onPaper(p); });
    EXPECT_LE(left, grains / 100);
    RunFrames(120);
    const std::vector<glm::vec3> later = Positions();
    float moved = 0.0f;
    float lowest = INFINITY;
    for (size_t i = 0; i < settled.size(); ++i) {
        if (onPaper(settled[i])) {
            moved = std::max(moved, glm::distance(settled[i], later[i]));
            lowest = std::min(lowest, later[i].y);
        }
    }
    EXPECT_GT(lowest, HALF * 0.6f) << "a grain was pressed into the paper";
    EXPECT_LE(moved, 0.005f) << "a settled heap moved in two seconds";
}

TEST_F(Pile, ASettledHeapFallsAsleepAndWakesWhereAGrainLands) {
    Pour(600, 40);
    RunFrames(180);
    const engine::PhysicsStats settled = Physics().GetStats();
    EXPECT_GE(settled.SleepingBodies, settled.DynamicBodies * 9 / 10);
    const float top = RingHeights()[0];
    std::vector<Entity> sleepers;
    for (const Entity grain : _grains) {
        if (Physics().IsSleeping(Physics().FindBody(grain))) {
            sleepers.push_back(grain);
        }
    }
    const Entity late = testing_support::MakeGrain(world, {{0.0f, 2.0f, 0.0f}});
    std::set<Entity> woken;
    for (int frame = 0; frame < 60; ++frame) {
        RunFrames(1);
        for (const Entity grain : sleepers) {
            if (!Physics().IsSleeping(Physics().FindBody(grain))) {
                woken.insert(grain);
            }
        }
    }
    // The landing woke the grains it hit, and only a few: the heap is not one sleeping island.
    EXPECT_FALSE(woken.empty());
    EXPECT_LT(woken.size(), 50u);
    for (const Entity grain : woken) {
        EXPECT_TRUE(Physics().IsSleeping(Physics().FindBody(grain))) << "asleep again";
    }
    // The late grain came to rest on the heap, not inside it.
    const float lateY = world.Get<const engine::Position>(late).Value.y;
    EXPECT_GT(lateY, top - 4.0f * HALF);
}

TEST_F(Pile, EveryGrainOfASleepingHeapIsNamedInEveryStepAlsoAfterAWake) {
    Pour(600, 40);
    RunFrames(180);
    ASSERT_GE(Physics().GetStats().SleepingBodies, 540);
    // A grain at rest lies on something, so each step names it in some pair; a heap that sleeps
    // costs no narrowphase work, yet its contacts must keep coming.
    for (int frame = 0; frame < 3; ++frame) {
        RunFrames(1);
        EXPECT_TRUE(Unnamed().empty()) << Unnamed().size() << " grains unnamed";
    }
    _grains.push_back(testing_support::MakeGrain(world, {{0.02f, 2.0f, 0.01f}}));
    for (int frame = 0; frame < 150; ++frame) {
        RunFrames(1);
        ASSERT_TRUE(Unnamed().size() <= 1) << "frame " << frame << ": " << Unnamed().size();
    }
    EXPECT_TRUE(Unnamed().empty());
    EXPECT_GE(Physics().GetStats().SleepingBodies, 540);
}

} // namespace
