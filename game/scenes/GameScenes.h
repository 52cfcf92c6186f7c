#pragma once

#include "engine/scene/SceneRegistry.h"
#include "game/state/StagesAsset.h"

namespace game {

/// Name of the scene the game plays.
inline constexpr const char* MAIN_SCENE = "main";

/// Registers the game's scenes, built in code, with the registry. The stages must outlive them;
/// the main scene sizes its paper for the stage play starts at.
void RegisterGameScenes(engine::SceneRegistry& registry, StagesAsset& stages, int startStage);

} // namespace game
