#pragma once

#include "engine/scene/Scene.h"
#include "game/state/StagesAsset.h"

namespace game {

/// Name of the test scene of the motion systems.
inline constexpr const char* ARENA_SCENE = "arena";

/// Builds the arena: a player that follows the drag, chasers that close in on it, spinners, items
/// the player collects and bodies locked to the plane z = 0, on a ground seen from above.
void BuildArenaScene(engine::Scene& scene, StagesAsset& stages);

} // namespace game
