#pragma once

#include "engine/ecs/System.h"

namespace engine {

class BuildPhysicsWorldSystem;

/// Writes back what the step moved: Position, Rotation, Velocity and WorldMatrix of the dynamic
/// bodies that were awake (a body falling asleep gets a zero Velocity), on the main thread after
/// the step (waiting for the jobs that use those components), so that systems reading world
/// matrices after the physics see this step's poses. Bodies at rest are not touched, so their
/// chunks stay unchanged for the systems that skip such chunks.
///
/// Reads: the physics world's moved bodies. Writes: Position, Rotation, Velocity, WorldMatrix.
/// Records: nothing.
class ExportPhysicsWorldSystem final : public System {
public:
    ExportPhysicsWorldSystem();

protected:
    void OnCreate(SystemContext& context) override;

    void OnUpdate(SystemContext& context) override;

private:
    BuildPhysicsWorldSystem* _build = nullptr;
};

} // namespace engine
