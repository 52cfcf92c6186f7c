#pragma once

#include "engine/ecs/System.h"
#include "engine/physics/PhysicsSimulation.h"

namespace engine {

class BuildPhysicsWorldSystem;

/// Steps the physics world once per frame by the world's delta time, on the main thread (Debian's
/// Bullet is single-threaded): the jobs that systems scheduled before it run on the workers while
/// it steps.
///
/// Reads: the frame's delta time. Writes: the physics world. Records: nothing.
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
