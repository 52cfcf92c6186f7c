/*
 * Sets up a camera five units along z and two objects carrying one experiment each; the
 * experiments do their work in OnCreate and share no data with each other.
 */
#include "game/testscenes/JobsScene.h"

#include "engine/render/Camera.h"
#include "engine/scene/SceneTransform.h"
#include "game/testscenes/CreateJob.h"
#include "game/testscenes/TestStruct.h"

namespace game {

void BuildJobsScene(engine::Scene& scene) {
    engine::SceneObject& camera = scene.CreateObject("Main Camera");
    engine::RequireTransform(camera).LocalPosition = {0.0f, 0.0f, 5.0f};
    camera.AddComponent<engine::Camera>();
    scene.CreateObject("CreateJob").AddComponent<CreateJob>();
    scene.CreateObject("TestStruct").AddComponent<TestStruct>();
}

} // namespace game
