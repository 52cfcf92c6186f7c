#pragma once

#include "engine/scene/SceneRegistry.h"
#include "game/state/StagesAsset.h"

/// Name of the scene the game plays.
inline constexpr const char* MAIN_SCENE = "main";

/// Registers the game's scenes, built in code, with the registry. The stages must outlive them.
void RegisterGameScenes(engine::SceneRegistry& registry, StagesAsset& stages);

/// Builds the main scene: the game state store over the stages, and the preferences saver.
void BuildMainScene(engine::Scene& scene, StagesAsset& stages);
