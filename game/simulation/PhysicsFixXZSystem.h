#pragma once

#include "engine/ecs/Selection.h"
#include "engine/ecs/System.h"

namespace game {

/// Keeps marked bodies in the plane z = 0: puts their position back on it and drops the z part of
/// their linear velocity, once per frame (the step in between may push them off again).
///
/// Reads: PhysicsFixZTag. Writes: Position, Velocity, in one single-threaded job.
class PhysicsFixXZSystem final : public engine::System {
public:
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "PhysicsFixXZSystem";

protected:
    void OnCreate(engine::SystemContext& context) override;
    void OnUpdate(engine::SystemContext& context) override;

private:
    engine::Selection _bodies;
};

} // namespace game
