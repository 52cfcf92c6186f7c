/*
 * Gives physics tests an entity world that already has the physics and transform systems and a
 * fixed time step. Tests add entities, call RunFrames to update the world, then read results
 * through the accessors, which look the systems up in the world on each call.
 */
#pragma once

#include "engine/ecs/World.h"
#include "engine/physics/BuildPhysicsWorldSystem.h"
#include "engine/physics/PhysicsSimulation.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/StepPhysicsWorldSystem.h"
#include "engine/transforms/TransformSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace testing_support {

inline constexpr float DT = 1.0f / 60.0f;

/// An entity world with the physics systems and transforms, stepped at a fixed 1/60 s.
class PhysicsTest : public testing::Test {
protected:
    PhysicsTest() {
        engine::CreatePhysicsSystems(world);
        world.CreateSystem<engine::TransformSystem>();
        world.SetDeltaTime(DT);
    }

    void RunFrames(int frames) {
        for (int i = 0; i < frames; ++i) {
            world.Update();
        }
    }

    engine::PhysicsSimulation& Simulation() {
        return world.GetSystem<engine::StepPhysicsWorldSystem>()->GetSimulation();
    }

    // Completes the simulation before handing out the world, so go through here and not straight
    // to the build system when reading bodies after a frame.
    engine::PhysicsWorld& Physics() {
        Simulation().Complete();
        return world.GetSystem<engine::BuildPhysicsWorldSystem>()->GetPhysicsWorld();
    }

    /// This frame's collision events, copied.
    std::vector<engine::CollisionEvent> CopyCollisionEvents() {
        const auto events = Simulation().GetCollisionEvents();
        return {events.begin(), events.end()};
    }

    engine::World world;
};

} // namespace testing_support
