#include "game/scenes/GameScenes.h"

#include "game/state/DataInstance.h"
#include "velmora/core/PreferencesSaver.h"

void BuildMainScene(engine::Scene& scene, StagesAsset& stages) {
    engine::SceneObject& state = scene.CreateObject("GameState");
    state.AddComponent<DataInstance>().Stages = &stages;

    scene.CreateObject("PreferencesSaver").AddComponent<velmora::PreferencesSaver>();
}

void RegisterGameScenes(engine::SceneRegistry& registry, StagesAsset& stages) {
    registry.Register(MAIN_SCENE,
                      [&stages](engine::Scene& scene) { BuildMainScene(scene, stages); });
}
