#pragma once

#include "engine/core/Assert.h"
#include "engine/jobs/JobHandle.h"
#include "engine/physics/CollisionEvent.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/TriggerEvent.h"

#include <functional>
#include <span>
#include <vector>

namespace engine {

/// The physics step of the current frame as the rest of the frame sees it: its events, and the
/// jobs that read them. Owned by the build system, reached through
/// StepPhysicsWorldSystem::GetSimulation. The step itself runs on the main thread.
///
/// Events are readable from the end-of-frame physics system's update until the next frame's
/// build system: a system that updates after PhysicsFrameEndSystem schedules a job over them
/// (ScheduleCollisionEventJob), or reads them on the main thread. Their order is the physics
/// world's (deterministic for a fixed seed and delta time, whatever the thread count).
class PhysicsSimulation {
public:
    explicit PhysicsSimulation(PhysicsWorld& world)
        : _world(&world) {}

    PhysicsSimulation(const PhysicsSimulation&) = delete;
    PhysicsSimulation& operator=(const PhysicsSimulation&) = delete;

    /// This step's collision events, after completing the step. Main thread.
    std::span<const CollisionEvent> GetCollisionEvents();

    /// This step's trigger events, after completing the step. Main thread.
    std::span<const TriggerEvent> GetTriggerEvents();

    /// Schedules fn(const CollisionEvent&) over this step's collision events, in order, on one
    /// worker thread, after dependency. Update after PhysicsFrameEndSystem.
    template <class Fn>
    JobHandle ScheduleCollisionEventJob(Fn fn, const JobHandle& dependency = {}) {
        const PhysicsWorld* world = _world;
        return ScheduleReader(
            [fn, world]() mutable {
                for (const CollisionEvent& event : world->GetCollisionEvents()) {
                    fn(event);
                }
            },
            dependency);
    }

    /// Schedules fn(const TriggerEvent&) over this step's trigger events, as above.
    template <class Fn>
    JobHandle ScheduleTriggerEventJob(Fn fn, const JobHandle& dependency = {}) {
        const PhysicsWorld* world = _world;
        return ScheduleReader(
            [fn, world]() mutable {
                for (const TriggerEvent& event : world->GetTriggerEvents()) {
                    fn(event);
                }
            },
            dependency);
    }

    /// Waits for the event readers scheduled this frame. Main thread.
    void Complete();

    // For the physics systems.

    void BeginFrame();

    void EndFrame() { _readable = true; }

private:
    JobHandle ScheduleReader(std::function<void()> work, const JobHandle& dependency);

    PhysicsWorld* _world;
    std::vector<JobHandle> _readers;
    bool _readable = false;
};

} // namespace engine
