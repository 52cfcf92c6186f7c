#pragma once

#include "engine/ecs/Selection.h"
#include "engine/ecs/System.h"

namespace game {

/// Spins every entity with a Rotator about its own y axis at Rotator.speed degrees per second,
/// renormalising the rotation first so its length does not creep.
///
/// Reads: Rotator. Writes: Rotation, chunks in parallel (RotatorJob).
class RotatorSystem final : public engine::System {
public:
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "RotatorSystem";

    static constexpr float DEG_TO_RAD = 0.017453292f;

protected:
    void OnCreate(engine::SystemContext& context) override;
    void OnUpdate(engine::SystemContext& context) override;

private:
    engine::Selection _spinners;
};

} // namespace game
