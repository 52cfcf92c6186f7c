/*
 * Gates access to a step's events with a flag and a list of reader jobs. BeginFrame waits for
 * those jobs and closes access; EndFrame opens it again. Reading events or scheduling a reader
 * while access is closed breaks an Expect.
 */
#include "engine/physics/PhysicsSimulation.h"

#include "engine/jobs/JobSystem.h"

namespace engine {

std::span<const CollisionEvent> PhysicsSimulation::GetCollisionEvents() {
    Expect(_readable, "collision events are read after the end-of-frame physics system");
    return _world->GetCollisionEvents();
}

std::span<const TriggerEvent> PhysicsSimulation::GetTriggerEvents() {
    Expect(_readable, "trigger events are read after the end-of-frame physics system");
    return _world->GetTriggerEvents();
}

void PhysicsSimulation::Complete() {
    for (const JobHandle& reader : _readers) {
        JobSystem::Complete(reader);
    }
    // Dropping the finished handles makes a repeated call return at once.
    _readers.clear();
}

void PhysicsSimulation::BeginFrame() {
    // The step is about to overwrite the events: whoever reads them must be done.
    Complete();
    _readable = false;
}

JobHandle PhysicsSimulation::ScheduleReader(std::function<void()> work,
                                            const JobHandle& dependency) {
    Expect(_readable, "an event job is scheduled by a system that updates after the end-of-frame "
                      "physics system");
    const JobHandle job = JobSystem::Schedule(std::move(work), dependency);
    // Kept so that Complete can wait for the job before the next step overwrites the events.
    _readers.push_back(job);
    return job;
}

} // namespace engine
