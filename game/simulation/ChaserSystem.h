#pragma once

#include "engine/ecs/Selection.h"
#include "engine/ecs/System.h"

namespace game {

/// Moves chasers towards their targets in the x-z plane by three times the frame's delta time of
/// the remaining gap (so they slow down as they close in), after copying each target's position.
///
/// Reads: Position of any entity (lookup), ChaserTag. Writes: ChaserData.targetTranslation (first
/// job), then the chasers' Position (second job); both single-threaded, in that order.
class ChaserSystem final : public engine::System {
public:
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "ChaserSystem";

    static constexpr float SPEED = 3.0f;
    static constexpr float MIN_DISTANCE = 0.00001f;

protected:
    void OnCreate(engine::SystemContext& context) override;
    void OnUpdate(engine::SystemContext& context) override;

private:
    engine::Selection _targets;
    engine::Selection _chasers;
};

} // namespace game
