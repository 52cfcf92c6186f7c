#pragma once

#include "engine/ecs/Selection.h"
#include "engine/ecs/System.h"

namespace game {

/// Moves players over the ground plane from the drag in the store, at two units per second per
/// unit of drag, kept inside a rectangle of the current stage's Width x Height cells used as
/// world units (centred on the origin).
///
/// Reads: the store's MoveX, MoveY and current stage size; PlayerTag. Writes: Position (x and z),
/// in one single-threaded job.
class PlayerInputSystem final : public engine::System {
public:
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "PlayerInputSystem";

    static constexpr float SPEED = 2.0f;

protected:
    void OnCreate(engine::SystemContext& context) override;
    void OnUpdate(engine::SystemContext& context) override;

private:
    engine::Selection _players;
};

} // namespace game
