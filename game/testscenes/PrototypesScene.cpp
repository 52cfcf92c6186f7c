/*
 * Assembles a scene in which grains stream onto a rotating paddle. The physics scene comes first,
 * since the paddle's and the grains' colliders and bodies are created in it. The emitter gets a
 * template that captures what a grain needs, and EmmitSuna2 calls it later, frame by frame, long
 * after the builder has returned.
 */
#include "game/testscenes/PrototypesScene.h"

#include "engine/physics/PhysicsSceneHost.h"
#include "engine/physics/SceneCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshDrawer.h"
#include "engine/scene/SceneTransform.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiText.h"
#include "game/interaction/ShowInfo.h"
#include "game/testscenes/Prototypes.h"

namespace game {

namespace {

// Grains are cubes 0.08 wide; EmmitSuna2 spaces them 0.1 apart, which leaves a gap of 0.02 between
// neighbours in a row.
constexpr float GRAIN_HALF_EXTENT = 0.04f;

void BuildView(engine::Scene& scene) {
    engine::SceneObject& camera = scene.CreateObject("Main Camera");
    engine::SceneTransform& transform = engine::RequireTransform(camera);
    transform.LocalPosition = {0.4f, 1.0f, 9.0f};
    transform.LookAt({0.4f, 0.0f, 0.0f});
    camera.AddComponent<engine::Camera>().FieldOfView = 55.0f;

    engine::UiRect& root = engine::CreateCanvas(scene, "PrototypesCanvas").GetUiRect();
    engine::UiText& info = engine::CreateText(
        scene, "Info", root, engine::RectPlacement::At({0.0f, 1.0f}, {24.0f, -30.0f}, {300, 40}),
        "", 22.0f, engine::TextAlignment::MiddleLeft);
    info.SetColor({0.16f, 0.17f, 0.20f, 1.0f});
    // EmmitSuna2 and DeleteDrop reach this component through its singleton instance, so no
    // reference to it is passed on.
    info.GetSceneObject().AddComponent<ShowInfo>().text = info;
}

} // namespace

void BuildPrototypesScene(engine::Scene& scene) {
    engine::PhysicsScene& physics = scene.CreateObject("ScenePhysics")
                                        .AddComponent<engine::PhysicsSceneHost>()
                                        .GetPhysicsScene();
    BuildView(scene);

    // A paddle turned by kinematic moves, under the stream of grains.
    engine::SceneObject& paddle = scene.CreateObject("Paddle");
    // The row of grains runs from x = 0 to 0.9, so 0.45 centres the paddle under it.
    engine::RequireTransform(paddle).LocalPosition = {0.45f, 0.0f, 0.0f};
    // Shared by the mesh and the collider so that what is drawn matches what grains hit.
    const glm::vec3 paddleHalf{1.6f, 0.08f, 0.6f};
    paddle.AddComponent<engine::MeshDrawer>(
        std::make_shared<engine::Mesh>(engine::Mesh::CreateBox(paddleHalf)),
        std::make_shared<engine::Material>(glm::vec4(0.55f, 0.47f, 0.40f, 1.0f)));
    paddle.AddComponent<engine::SceneCollider>(physics, engine::Collider::MakeBox(paddleHalf));
    engine::SceneRigidBody& body = paddle.AddComponent<engine::SceneRigidBody>(physics);
    body.IsKinematic = true;
    Rotator2& rotator = paddle.AddComponent<Rotator2>();
    // Degrees per second: a full turn takes 12 seconds.
    rotator.speed = 30.0f;
    // Rotator2 does nothing until it has this body.
    rotator.r = body;

    auto grainMesh =
        std::make_shared<engine::Mesh>(engine::Mesh::CreateBox(glm::vec3(GRAIN_HALF_EXTENT)));
    auto grainMaterial = std::make_shared<engine::Material>(glm::vec4(0.86f, 0.36f, 0.30f, 1.0f));
    engine::SceneObject& emitter = scene.CreateObject("Emitter");
    engine::RequireTransform(emitter).LocalPosition = {0.0f, 3.0f, 0.0f};
    // The mesh and material are captured as shared pointers and used by all grains, but physics is
    // captured by reference, so the physics scene must outlive the pouring.
    emitter.AddComponent<EmmitSuna2>().Template =
        [&physics, grainMesh, grainMaterial](engine::Scene& into) -> engine::SceneObject& {
        engine::SceneObject& grain = into.CreateObject("Grain");
        engine::RequireTransform(grain);
        grain.AddComponent<engine::MeshDrawer>(grainMesh, grainMaterial);
        grain.AddComponent<engine::SceneCollider>(
            physics, engine::Collider::MakeBox(glm::vec3(GRAIN_HALF_EXTENT)));
        grain.AddComponent<engine::SceneRigidBody>(physics).Mass = 0.01f;
        grain.AddComponent<DeleteDrop>();
        // The position is left to EmmitSuna2, which sets it right after this returns.
        return grain;
    };
}

} // namespace game
