#pragma once

#include "engine/scene/Scene.h"
#include "game/state/BoardUnits.h"
#include "game/state/StagesAsset.h"

#include <glm/vec2.hpp>

namespace game {

/// Builds the main scene: the game state over the stages, the entity world with the game's
/// systems, the paper, the spawner with its four sand templates, the board, the camera with its
/// play and presentation poses, and the play screen. The paper is sized from the stage the game
/// starts at.
void BuildMainScene(engine::Scene& scene, StagesAsset& stages, int startStage);

} // namespace game
