#pragma once

#include "engine/ecs/System.h"

namespace engine {

class BuildPhysicsWorldSystem;

/// Last of the physics systems: from its update on, this frame's events may be read. A system
/// that reads them updates after it (UpdateAfter<PhysicsFrameEndSystem>()) and schedules its job
/// through StepPhysicsWorldSystem::GetSimulation().
///
/// Reads: nothing. Writes: nothing. Records: nothing.
class PhysicsFrameEndSystem final : public System {
public:
    PhysicsFrameEndSystem();

protected:
    void OnCreate(SystemContext& context) override;

    void OnUpdate(SystemContext& context) override;

private:
    BuildPhysicsWorldSystem* _build = nullptr;
};

} // namespace engine
