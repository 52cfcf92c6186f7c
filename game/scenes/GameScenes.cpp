/*
 * Ties scene names to their builder functions; the main and arena builders need more than the
 * scene, so lambdas supply the rest.
 */
#include "game/scenes/GameScenes.h"

#include "game/scenes/ArenaScene.h"
#include "game/scenes/MainScene.h"
#include "game/testscenes/JobsScene.h"
#include "game/testscenes/PrototypesScene.h"

namespace game {

void RegisterGameScenes(engine::SceneRegistry& registry, StagesAsset& stages, int startStage) {
    // Copies startStage, as the parameter is gone once this function returns, but refers to the
    // caller's stages.
    registry.Register(MAIN_SCENE, [&stages, startStage](engine::Scene& scene) {
        BuildMainScene(scene, stages, startStage);
    });
    registry.Register(PROTOTYPES_SCENE, BuildPrototypesScene);
    registry.Register(JOBS_SCENE, BuildJobsScene);
    registry.Register(ARENA_SCENE,
                      [&stages](engine::Scene& scene) { BuildArenaScene(scene, stages); });
}

} // namespace game
