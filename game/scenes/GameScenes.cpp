#include "game/scenes/GameScenes.h"

#include "engine/render/SampleScenes.h"
#include "game/state/DataInstance.h"
#include "velmora/core/PreferencesSaver.h"

void BuildMainScene(engine::Scene& scene, StagesAsset& stages) {
    engine::SceneObject& state = scene.CreateObject("GameState");
    state.AddComponent<DataInstance>().Stages = &stages;

    scene.CreateObject("PreferencesSaver").AddComponent<velmora::PreferencesSaver>();

    // The board, the paper and the camera to see them, and (until the touch area is placed) a
    // marker of the board point under the pointer.
    engine::BuildBoardScene(scene);
    engine::AddPointerMarker(scene);
}

void RegisterGameScenes(engine::SceneRegistry& registry, StagesAsset& stages) {
    registry.Register(MAIN_SCENE,
                      [&stages](engine::Scene& scene) { BuildMainScene(scene, stages); });
}
