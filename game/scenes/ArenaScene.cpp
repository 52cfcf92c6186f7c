/*
 * Assembles the arena in code: the store, an entity world with its systems, the camera and drawn
 * ground, the touch area, and then the bodies. Bodies are described by authoring components, while
 * the camera and the drawn ground are plain scene objects with a scene transform. Input travels
 * from the touch area into the store.
 */
#include "game/scenes/ArenaScene.h"

#include "engine/conversion/EntityWorldHost.h"
#include "engine/physics/BuildPhysicsWorldSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshDrawer.h"
#include "engine/render/entities/RenderMeshAuthoring.h"
#include "engine/scene/SceneTransform.h"
#include "engine/transforms/PoseAuthoring.h"
#include "engine/transforms/TransformSystem.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiRect.h"
#include "game/interaction/TouchArea.h"
#include "game/scenes/GrainBodyAuthoring.h"
#include "game/simulation/ChaserDataAuthoring.h"
#include "game/simulation/ChaserSystem.h"
#include "game/simulation/ItemTriggerSystem.h"
#include "game/simulation/PhysicsFixXZSystem.h"
#include "game/simulation/PlayerInputSystem.h"
#include "game/simulation/RotatorAuthoring.h"
#include "game/simulation/RotatorSystem.h"
#include "game/simulation/TagAuthorings.h"
#include "game/state/DataInstance.h"
#include "velmora/ui/NoDrawCanvasRenderer.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>

namespace game {

namespace {

// Makes a new material on each call, so bodies of the same colour still do not share one.
std::shared_ptr<engine::Material> Paint(glm::vec4 colour) {
    return std::make_shared<engine::Material>(colour);
}

// Makes a body that is drawn but has no collider; the caller adds what makes it solid, tagged or
// moving. The mesh is shared with the caller's other bodies, the material is not.
engine::SceneObject& MakeBody(engine::Scene& scene, const std::string& name, glm::vec3 at,
                              const std::shared_ptr<engine::Mesh>& mesh, glm::vec4 colour) {
    engine::SceneObject& body = scene.CreateObject(name);
    body.AddComponent<engine::PoseAuthoring>().Position = at;
    body.AddComponent<engine::RenderMeshAuthoring>(mesh, Paint(colour));
    return body;
}

void BuildCameraAndGround(engine::Scene& scene) {
    engine::SceneObject& camera = scene.CreateObject("Main Camera");
    engine::SceneTransform& transform = engine::RequireTransform(camera);
    transform.LocalPosition = {0.0f, 11.0f, 5.0f};
    // From 11 up and 5 back, this aim makes the camera look down at about 67 degrees.
    transform.LookAt({0.0f, 0.0f, 0.3f});
    camera.AddComponent<engine::Camera>().FieldOfView = 55.0f;

    // This object is only the picture of the ground. The Floor object in BuildArenaScene carries
    // the collider with the same position and box size, so the two must be changed together.
    engine::SceneObject& ground = scene.CreateObject("Ground");
    ground.AddComponent<engine::SceneTransform>().LocalPosition = {0.0f, -0.05f, 0.0f};
    ground.AddComponent<engine::MeshDrawer>(
        std::make_shared<engine::Mesh>(engine::Mesh::CreateBox({4.0f, 0.05f, 5.5f})),
        Paint({0.80f, 0.78f, 0.72f, 1.0f}));
}

// Drags anywhere on the screen steer the player (the touch area writes the drag into the store).
void BuildTouchArea(engine::Scene& scene) {
    engine::UiRect& root = engine::CreateCanvas(scene, "ArenaCanvas").GetUiRect();
    // The locator given to the touch area below finds nothing, so a drag still sets MoveX and
    // MoveY but does not turn Emit on.
    engine::UiRect& touch =
        engine::CreateUiObject(scene, "TouchArea", root, engine::RectPlacement::Fill());
    touch.GetSceneObject().AddComponent<velmora::NoDrawCanvasRenderer>();
    // The arena has no board to hit: the pointer steers, it does not pour.
    touch.GetSceneObject().AddComponent<TouchArea>([] { return std::optional<glm::vec3>(); });
}

} // namespace

void BuildArenaScene(engine::Scene& scene, StagesAsset& stages) {
    // The store receives a pointer to the caller's asset, not a copy, so the asset has to outlive
    // it.
    scene.CreateObject("GameState").AddComponent<DataInstance>().Stages = &stages;
    scene.CreateObject("EntityWorld")
        .AddComponent<engine::EntityWorldHost>(
            [](engine::World& world, const engine::EntityConversion&) {
                engine::CreatePhysicsSystems(world);
                world.CreateSystem<ItemTriggerSystem>();
                world.CreateSystem<PhysicsFixXZSystem>();
                world.CreateSystem<PlayerInputSystem>();
                world.CreateSystem<ChaserSystem>();
                world.CreateSystem<RotatorSystem>();
                world.CreateSystem<engine::TransformSystem>();
            });
    BuildCameraAndGround(scene);
    BuildTouchArea(scene);

    // Each mesh is made once and shared by the bodies that use it. The player, chasers, spinners
    // and items are placed at a height equal to their box's y value, so a change of size needs the
    // same change of height.
    auto cube = std::make_shared<engine::Mesh>(engine::Mesh::CreateBox(glm::vec3(0.25f)));
    auto small = std::make_shared<engine::Mesh>(engine::Mesh::CreateBox(glm::vec3(0.15f)));
    auto bar = std::make_shared<engine::Mesh>(engine::Mesh::CreateBox({0.6f, 0.1f, 0.1f}));

    engine::SceneObject& floor = scene.CreateObject("Floor");
    floor.AddComponent<engine::PoseAuthoring>().Position = {0.0f, -0.05f, 0.0f};
    floor.AddComponent<ColliderAuthoring>().Shape = engine::Collider::MakeBox({4.0f, 0.05f, 5.5f});

    engine::SceneObject& player =
        MakeBody(scene, "Player", {0.0f, 0.25f, 0.0f}, cube, {0.25f, 0.55f, 0.85f, 1.0f});
    player.AddComponent<PlayerTagAuthoring>();
    player.AddComponent<ColliderAuthoring>().Shape = engine::Collider::MakeBox(glm::vec3(0.25f));

    for (int i = 0; i < 3; ++i) {
        // 2.0944 is a third of a turn in radians, so the chasers start on a circle of radius 3 at
        // about 0, 120 and 240 degrees.
        const float angle = static_cast<float>(i) * 2.0944f;
        engine::SceneObject& chaser =
            MakeBody(scene, "Chaser" + std::to_string(i),
                     {3.0f * std::cos(angle), 0.15f, 3.0f * std::sin(angle)}, small,
                     {0.85f, 0.35f, 0.30f, 1.0f});
        chaser.AddComponent<ChaserTagAuthoring>();
        // Refers to the player object, which therefore has to be created before this loop.
        chaser.AddComponent<ChaserDataAuthoring>().targetEntity = player;
    }
    for (int i = 0; i < 4; ++i) {
        // The spinners stand in a row centred on x = 0, at -2.4, -0.8, 0.8 and 2.4. Their speeds
        // rise in equal steps from 90 to 360, which makes them easy to tell apart.
        engine::SceneObject& spinner = MakeBody(scene, "Spinner" + std::to_string(i),
                                                {-2.4f + 1.6f * static_cast<float>(i), 0.1f, -3.5f},
                                                bar, {0.95f, 0.75f, 0.25f, 1.0f});
        spinner.AddComponent<RotatorAuthoring>().SetSpeed(90.0f * static_cast<float>(i + 1));
    }
    for (int i = 0; i < 5; ++i) {
        engine::SceneObject& item = MakeBody(scene, "Item" + std::to_string(i),
                                             {-2.0f + static_cast<float>(i), 0.15f, 2.5f}, small,
                                             {0.40f, 0.75f, 0.45f, 1.0f});
        item.AddComponent<ItemTagAuthoring>();
        // A trigger reports an overlap without pushing back, so an item does not block the player.
        item.AddComponent<ColliderAuthoring>().Shape =
            engine::Collider::MakeBox(glm::vec3(0.15f), engine::ColliderFlags::Trigger);
    }
    // Blocks that tumble down a ramp of one another but stay in the plane z = 0.
    for (int i = 0; i < 4; ++i) {
        // Each block starts 0.1 further along x and 0.6 higher than the one before, from (2.6,
        // 1.0) to (2.9, 2.8), so it comes down off centre on its neighbour.
        engine::SceneObject& block = MakeBody(
            scene, "Locked" + std::to_string(i),
            {2.6f + 0.1f * static_cast<float>(i), 1.0f + 0.6f * static_cast<float>(i), 0.0f}, small,
            {0.55f, 0.45f, 0.80f, 1.0f});
        block.AddComponent<PhysicsFixZTagAuthoring>();
        // The body component holds the collider shape itself, so these blocks get no separate
        // ColliderAuthoring.
        GrainBodyAuthoring& body = block.AddComponent<GrainBodyAuthoring>();
        body.Shape = engine::Collider::MakeBox(glm::vec3(0.15f));
        body.Mass = {1.0f, 1.0f};
    }
}

} // namespace game
