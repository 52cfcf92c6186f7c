#pragma once

#include "engine/ecs/System.h"
#include "engine/physics/PhysicsSimulation.h"

namespace engine {

class BuildPhysicsWorldSystem;

/// Steps the physics world once per frame by the world's delta time, in a job on one worker
/// thread (Debian's Bullet is single-threaded): the systems after it run beside the step, and
/// whatever needs its results waits for its job.
///
/// Reads: the frame's delta time. Writes: the physics world (in its job). Records: nothing.
class StepPhysicsWorldSystem final : public System {
public:
    StepPhysicsWorldSystem();

    /// This frame's step: its jobs and its events.
    PhysicsSimulation& GetSimulation();

protected:
    void OnCreate(SystemContext& context) override;

    void OnUpdate(SystemContext& context) override;

private:
    BuildPhysicsWorldSystem* _build = nullptr;
};

} // namespace engine
