#pragma once

#include "engine/core/Assert.h"
#include "engine/jobs/JobHandle.h"
#include "engine/jobs/JobSystem.h"
#include "engine/physics/CollisionEvent.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/TriggerEvent.h"

#include <functional>
#include <span>
#include <vector>

namespace engine {

/// The physics step of the current frame as the rest of the frame sees it: its jobs and its
/// events. Owned by the build system, reached through StepPhysicsWorldSystem::GetSimulation.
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

    /// True between the end-of-frame physics system's update and the next build.
    bool AreEventsReadable() const { return _readable; }

    /// This step's collision events, after completing the step. Main thread.
    std::span<const CollisionEvent> GetCollisionEvents();

    /// This step's trigger events, after completing the step. Main thread.
    std::span<const TriggerEvent> GetTriggerEvents();

    /// Schedules fn(const CollisionEvent&) over this step's collision events, in order, on one
    /// worker thread, after dependency and after the step. Update after PhysicsFrameEndSystem.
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

    /// The job that steps this frame, if the step runs as one (none: it ran on the main thread).
    const JobHandle& GetStepJob() const { return _step; }

    /// The last physics job of this frame: after it, events are ready and components written.
    const JobHandle& GetFinalJob() const { return _final; }

    /// Waits for this frame's physics jobs and the event readers. Main thread.
    void Complete();

    // For the physics systems.

    void BeginFrame();

    void SetStepJob(const JobHandle& job) {
        _step = job;
        _final = job;
    }

    void SetExportJob(const JobHandle& job) { _final = JobSystem::Combine({_step, job}); }

    void EndFrame() { _readable = true; }

private:
    JobHandle ScheduleReader(std::function<void()> work, const JobHandle& dependency);

    PhysicsWorld* _world;
    JobHandle _step;
    JobHandle _final;
    std::vector<JobHandle> _readers;
    bool _readable = false;
};

} // namespace engine
