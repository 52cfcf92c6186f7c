#include "game/scenes/MainScene.h"

#include "engine/conversion/EntityWorldHost.h"
#include "engine/physics/BuildPhysicsWorldSystem.h"
#include "engine/physics/GrainBody.h"
#include "engine/physics/PhysicsSceneHost.h"
#include "engine/physics/SceneCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshDrawer.h"
#include "engine/render/ProceduralTexture.h"
#include "engine/render/SceneLight.h"
#include "engine/render/entities/RenderMeshAuthoring.h"
#include "engine/scene/SceneTransform.h"
#include "engine/transforms/PoseAuthoring.h"
#include "engine/transforms/TransformSystem.h"
#include "game/interaction/CameraAnimation.h"
#include "game/interaction/PourRing.h"
#include "game/interaction/SunaCounterSystem.h"
#include "game/scenes/GrainBodyAuthoring.h"
#include "game/scenes/PlayScreen.h"
#include "game/simulation/ChaserSystem.h"
#include "game/simulation/CoverageSystem.h"
#include "game/simulation/EraseSystem.h"
#include "game/simulation/InitStageSystem.h"
#include "game/simulation/ItemTriggerSystem.h"
#include "game/simulation/PaperRotateSystem.h"
#include "game/simulation/PaperTriggerSystem.h"
#include "game/simulation/PhysicsFixXZSystem.h"
#include "game/simulation/PlayerInputSystem.h"
#include "game/simulation/RotatorSystem.h"
#include "game/simulation/SunaSpawnerAuthoring.h"
#include "game/simulation/SunaSpawnerSystem.h"
#include "game/simulation/TagAuthorings.h"
#include "game/simulation/UndoStrokeSystem.h"
#include "game/state/DataInstance.h"
#include "velmora/core/PreferencesSaver.h"

#include <glm/common.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace game {

namespace {

constexpr float PAPER_THICKNESS = 0.02f;
constexpr float CAMERA_FIELD_OF_VIEW = 55.0f;
constexpr float BOARD_MARGIN = 0.3f; // the board reaches this far beyond the paper

// The paper lies turned half a turn about z: its local x runs along world -x and its glued face
// (local -y) looks up. With the mask's columns along local x and its top row at the far edge, the
// picture then reads upright from the play camera above and, once the paper has tipped up about
// the world x axis, from the presentation camera in front of it.
// The ring under the finger reaches a little past the pour's spiral of grains (0.16 from its
// centre, plus a grain), so the sand lands inside it.
constexpr float POUR_RING_RADIUS = 0.3f;
constexpr int POUR_RING_PIXELS = 128;

const glm::quat PAPER_POSE = glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 0, 1));

// The paper's collider: a thin slab over the mask's area in the paper's own space, below its glued
// face (local +y points down into the board). A hull, since colliders are centred on their body
// and the paper's origin is its corner on the pivot.
void AddPaperCollider(engine::World& world, engine::Entity paper, glm::vec2 size) {
    engine::PhysicsWorld& physics =
        world.GetOrCreateSystem<engine::BuildPhysicsWorldSystem>().GetPhysicsWorld();
    std::vector<glm::vec3> corners;
    for (const float y : {0.0f, PAPER_THICKNESS}) {
        for (const glm::vec2 corner :
             {glm::vec2(0.0f), glm::vec2(size.x, 0.0f), size, glm::vec2(0.0f, size.y)}) {
            corners.emplace_back(corner.x, y, corner.y);
        }
    }
    const auto hull = physics.CreateConvexMesh(corners);
    engine::Expect(hull.HasValue(), "the paper's hull is a box");
    engine::Collider collider =
        engine::Collider::MakeConvexMesh(*hull, engine::ColliderFlags::RaiseCollisionEvents);
    collider.Friction = 0.8f;
    world.AddComponent(paper, collider);
}

void AddGameSystems(engine::World& world) {
    engine::CreatePhysicsSystems(world);
    world.CreateSystem<PaperTriggerSystem>();
    world.CreateSystem<ItemTriggerSystem>();
    world.CreateSystem<PhysicsFixXZSystem>();
    world.CreateSystem<SunaSpawnerSystem>();
    world.CreateSystem<InitStageSystem>();
    world.CreateSystem<PaperRotateSystem>();
    world.CreateSystem<PlayerInputSystem>();
    world.CreateSystem<ChaserSystem>();
    world.CreateSystem<RotatorSystem>();
    world.CreateSystem<EraseSystem>();
    world.CreateSystem<SunaCounterSystem>();
    world.CreateSystem<UndoStrokeSystem>();
    world.CreateSystem<CoverageSystem>();
    world.CreateSystem<engine::TransformSystem>();
}

// The paper's drawn face in its own space: a rectangle over [0, size.x] x [0, size.y] at y = 0,
// facing local -y (up in the world), textured so the grain of the paper is even.
std::shared_ptr<engine::Mesh> MakePaperFace(glm::vec2 size) {
    engine::Mesh face = engine::Mesh::CreatePlane(size);
    for (glm::vec3& position : face.Positions) {
        position =
            glm::vec3(-position.x, 0.0f, position.z) + glm::vec3(size.x, 0.0f, size.y) * 0.5f;
    }
    for (glm::vec3& normal : face.Normals) {
        normal = glm::vec3(0.0f, -1.0f, 0.0f);
    }
    face.MarkChanged();
    return std::make_shared<engine::Mesh>(std::move(face));
}

engine::SceneObject& BuildPaper(engine::Scene& scene, glm::vec2 size) {
    auto texture = std::make_shared<engine::Texture>(0, 0);
    texture->SetImage(engine::MakePaperImage(256, 7));
    texture->Filter = engine::TextureFilter::Mipmapped;
    texture->Wrap = engine::TextureWrap::Repeat;
    auto material = std::make_shared<engine::Material>(glm::vec4(1.0f));
    material->Name = "Paper";
    material->MainTexture = texture;
    material->TextureScale = size * 0.5f;

    engine::SceneObject& paper = scene.CreateObject("Paper");
    paper.AddComponent<engine::PoseAuthoring>().Rotation = PAPER_POSE;
    paper.AddComponent<PaperTagAuthoring>();
    paper.AddComponent<PaperRotateTagAuthoring>();
    paper.AddComponent<engine::RenderMeshAuthoring>(MakePaperFace(size), material);
    return paper;
}

// The board the paper lies on, seen around it. Its collider, in the scene physics, is what the
// touch area's rays hit: a slab whose top face is the paper's glued face.
void BuildBoard(engine::Scene& scene, engine::PhysicsScene& physics, glm::vec2 paperSize) {
    const glm::vec3 boardSize{paperSize.x + 2.0f * BOARD_MARGIN, 0.2f,
                              paperSize.y + 2.0f * BOARD_MARGIN};
    engine::SceneObject& board = scene.CreateObject("Board");
    board.AddComponent<engine::SceneTransform>().LocalPosition = {
        -paperSize.x * 0.5f, -PAPER_THICKNESS - boardSize.y * 0.5f, paperSize.y * 0.5f};
    board.AddComponent<engine::MeshDrawer>(
        std::make_shared<engine::Mesh>(engine::Mesh::CreateBox(boardSize * 0.5f)),
        std::make_shared<engine::Material>(glm::vec4(0.55f, 0.47f, 0.40f, 1.0f)));
    const glm::vec3 touchSize{boardSize.x, boardSize.y + PAPER_THICKNESS, boardSize.z};
    board.AddComponent<engine::SceneCollider>(physics, engine::Collider::MakeBox(touchSize * 0.5f))
        .Center = {0.0f, PAPER_THICKNESS * 0.5f, 0.0f};
}

void BuildSpawner(engine::Scene& scene) {
    auto grainMesh =
        std::make_shared<engine::Mesh>(engine::Mesh::CreateBox(glm::vec3(GRAIN_HALF_EXTENT)));
    engine::SceneObject& spawner = scene.CreateObject("Spawner");
    spawner.AddComponent<engine::PoseAuthoring>();
    SunaSpawnerAuthoring& authoring = spawner.AddComponent<SunaSpawnerAuthoring>();
    for (int colour = 0; colour < DataAsset::COLOR_COUNT; ++colour) {
        engine::SceneObject& sand = scene.CreateObject("Sand" + std::to_string(colour));
        sand.AddComponent<SunaTagAuthoring>();
        sand.AddComponent<TemplateTagAuthoring>();
        sand.AddComponent<engine::PoseAuthoring>();
        auto material = std::make_shared<engine::Material>(glm::vec4(1.0f));
        material->Name = "Sand" + std::to_string(colour);
        sand.AddComponent<engine::RenderMeshAuthoring>(grainMesh, material);
        const engine::GrainBody grain = engine::MakeGrainBody(GRAIN_HALF_EXTENT);
        GrainBodyAuthoring& body = sand.AddComponent<GrainBodyAuthoring>();
        body.Shape = grain.Shape;
        body.Mass = grain.Mass;
        body.Damping = grain.Damping;
        authoring.templates.emplace_back(sand);
    }
}

// Play pose: above the paper, tilted a little towards its far edge, far edge at the top of the
// screen. Presentation pose: in front of the tipped-up paper, looking at its glued face.
void BuildCamera(engine::Scene& scene, glm::vec2 paperSize) {
    engine::SceneObject& camera = scene.CreateObject("Main Camera");
    engine::RequireTransform(camera);
    camera.AddComponent<engine::Camera>().FieldOfView = CAMERA_FIELD_OF_VIEW;
    CameraAnimation& animation = camera.AddComponent<CameraAnimation>();
    const float centreX = -paperSize.x * 0.5f;
    animation.Start = {{centreX, 8.3f, paperSize.y * 0.5f - 2.6f}, {-73.0f, 180.0f, 0.0f}};
    animation.End = {{centreX, paperSize.y * 0.5f + 0.2f, -9.0f}, {0.0f, 180.0f, 0.0f}};
}

// The light turns with the paper: the finished picture, upright, is lit as the board was in play
// (the same key light on its face, the same sky ambient), so it is as bright and its colours read
// as they were poured. The same pose animation as the camera's, by the same factor.
void BuildLight(engine::Scene& scene) {
    engine::SceneObject& light = scene.CreateObject("Light");
    engine::RequireTransform(light);
    light.AddComponent<engine::SceneLight>();
    CameraAnimation& turn = light.AddComponent<CameraAnimation>();
    turn.Start = {glm::vec3(0.0f), glm::vec3(0.0f)};
    turn.End = {glm::vec3(0.0f), {PaperRotateSystem::END_DEGREES, 0.0f, 0.0f}};
}

// A soft ring on clear ground with a faint disc inside, white where the material's colour shows as
// it is and darker at the outer edge, so it reads on white paper and on sand alike.
engine::Image MakeSoftRingImage(int size) {
    engine::Image image = engine::Image::Filled(size, size, {255, 255, 255, 0});
    const float half = static_cast<float>(size) * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float r =
                std::hypot(static_cast<float>(x) + 0.5f - half, static_cast<float>(y) + 0.5f - half)
                / half;
            const float band = 1.0f - glm::smoothstep(0.0f, 0.17f, std::abs(r - 0.78f));
            const float disc = 0.14f * (1.0f - glm::smoothstep(0.55f, 0.65f, r));
            const float alpha = std::max(band, disc);
            const float shade = 1.0f - 0.5f * glm::smoothstep(0.80f, 0.92f, r);
            const auto channel = [](float v) {
                return static_cast<uint8_t>(std::lround(v * 255.0f));
            };
            image.Set(x, y, {channel(shade), channel(shade), channel(shade), channel(alpha)});
        }
    }
    return image;
}

void BuildPourRing(engine::Scene& scene) {
    auto texture = std::make_shared<engine::Texture>(0, 0);
    texture->SetImage(MakeSoftRingImage(POUR_RING_PIXELS));
    auto material = std::make_shared<engine::Material>(glm::vec4(1.0f), engine::Shading::Unlit);
    material->Name = "PourRing";
    material->MainTexture = texture;
    material->Transparent = true;
    engine::SceneObject& shape = scene.CreateObject("PourRingShape");
    engine::RequireTransform(shape);
    shape
        .AddComponent<engine::MeshDrawer>(std::make_shared<engine::Mesh>(engine::Mesh::CreatePlane(
                                              glm::vec2(2.0f * POUR_RING_RADIUS))),
                                          material)
        .CastsShadows = false;
    shape.SetActive(false);
    PourRing& ring = scene.CreateObject("PourRing").AddComponent<PourRing>();
    ring.Ring = shape;
    ring.Material = material;
}

} // namespace

void BuildMainScene(engine::Scene& scene, StagesAsset& stages, int startStage) {
    engine::PhysicsScene& physics = scene.CreateObject("ScenePhysics")
                                        .AddComponent<engine::PhysicsSceneHost>()
                                        .GetPhysicsScene();
    scene.CreateObject("GameState").AddComponent<DataInstance>().Stages = &stages;
    scene.CreateObject("PreferencesSaver").AddComponent<velmora::PreferencesSaver>();
    const DataAsset& stage = *stages.Stages[static_cast<size_t>(startStage)];
    const glm::vec2 paperSize(static_cast<float>(stage.Width) / CELLS_PER_UNIT,
                              static_cast<float>(stage.Height) / CELLS_PER_UNIT);
    engine::SceneObject& paper = BuildPaper(scene, paperSize);
    scene.CreateObject("EntityWorld")
        .AddComponent<engine::EntityWorldHost>(
            [paperObject = engine::Ref<engine::SceneObject>(paper),
             paperSize](engine::World& world, const engine::EntityConversion& conversion) {
                AddGameSystems(world);
                AddPaperCollider(world, conversion.GetEntity(paperObject), paperSize);
            });
    BuildBoard(scene, physics, paperSize);
    BuildSpawner(scene);
    BuildCamera(scene, paperSize);
    BuildLight(scene);
    BuildPourRing(scene);
    BuildPlayScreen(scene, physics);
}

} // namespace game
