/*
 * Checks ray casts and rigid bodies through scene objects and their components, against one flat
 * board. The fixture opens a scene in the global registry and gives the board a collider tied to
 * its own physics scene; tests then add objects, change transforms or settings, and cast rays or
 * step at 1/60 s. Results are read back from hits and from object transforms, so both directions
 * of the link between scene and physics are covered. The last test does without the fixture,
 * because it must destroy the physics scene before the components that use it.
 */
#include "engine/physics/PhysicsScene.h"

#include "engine/core/Log.h"
#include "engine/core/Ray.h"
#include "engine/physics/Collider.h"
#include "engine/physics/SceneCollider.h"
#include "engine/physics/SceneRigidBody.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/SceneTransform.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using engine::Collider;
using engine::PhysicsScene;
using engine::Ray;
using engine::SceneCollider;
using engine::SceneObject;
using engine::SceneRigidBody;
using engine::SceneTransform;

constexpr float DT = 1.0f / 60.0f;

// A 4 x 5.5 board, its top face at y = 0, made as a unit cube scaled to size.
class ScenePhysics : public testing::Test {
protected:
    ScenePhysics()
        : scene(engine::SceneRegistry::Get().OpenEmpty("physics")) {
        // The scaled cube spans x from -2 to 2 and z from -2.75 to 2.75. The targets of the ray
        // tests are picked just inside or outside these edges, so resizing the board means
        // revisiting them.
        board = &MakeBox("board", {0.0f, -0.1f, 0.0f}, {4.0f, 0.2f, 5.5f});
    }

    // A destructor's body runs before the members are destroyed, so the scene's components go
    // while physics still exists. The registry is global, and closing here also keeps one test's
    // objects out of the next.
    ~ScenePhysics() override { engine::SceneRegistry::Get().CloseAll(); }

    // The collider is a cube of half extent 0.5 that takes its size from the object's scale: a
    // scale of 4 gives 2 units to each side. The transform is filled in first, so the collider is
    // added to an object already in place.
    SceneObject& MakeBox(std::string name, glm::vec3 position, glm::vec3 scale,
                         engine::ColliderFlags flags = engine::ColliderFlags::None) {
        SceneObject& object = scene.CreateObject(std::move(name));
        SceneTransform& transform = engine::RequireTransform(object);
        transform.LocalPosition = position;
        transform.LocalScale = scale;
        object.AddComponent<SceneCollider>(physics, Collider::MakeBox(glm::vec3(0.5f), flags));
        return object;
    }

    // A ray from above and in front of the board, as the camera casts it, aimed at target.
    std::optional<engine::RaycastHit> CastAt(glm::vec3 target, float reach = 100.0f) {
        // The eye is sqrt(8 * 8 + 6 * 6) = 10 units from the origin, a round number the reach test
        // relies on.
        const glm::vec3 eye(0.0f, 8.0f, -6.0f);
        return physics.RayCast(Ray{eye, glm::normalize(target - eye)}, reach);
    }

    PhysicsScene physics;
    engine::Scene& scene;
    SceneObject* board = nullptr;
};

struct BoardPoint {
    // Becomes part of the test's name, so it must be unique in the table and hold no spaces.
    const char* Name;
    glm::vec3 Target;
};

class RayCastsOnTheBoard : public ScenePhysics, public testing::WithParamInterface<BoardPoint> {};

TEST_P(RayCastsOnTheBoard, HitTheBoardWhereTheRayMeetsIt) {
    const glm::vec3 target = GetParam().Target;
    const auto hit = CastAt(target);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->Point.x, target.x, 1e-3f);
    EXPECT_NEAR(hit->Point.y, target.y, 1e-3f);
    EXPECT_NEAR(hit->Point.z, target.z, 1e-3f);
    EXPECT_NEAR(hit->Normal.y, 1.0f, 1e-4f);
    // Distance is in world units along the normalized direction: 10 for the centre, about 8.86 for
    // the near corner. The eye is repeated here from CastAt, and the two must change together.
    EXPECT_NEAR(hit->Distance, glm::length(target - glm::vec3(0.0f, 8.0f, -6.0f)), 1e-3f);
    EXPECT_EQ(hit->Collider.Get(), board->GetComponent<SceneCollider>());
}

INSTANTIATE_TEST_SUITE_P(Points, RayCastsOnTheBoard,
                         testing::Values(BoardPoint{"Centre", {0.0f, 0.0f, 0.0f}},
                                         BoardPoint{"NearCorner", {1.9f, 0.0f, -2.7f}},
                                         BoardPoint{"FarSide", {-1.5f, 0.0f, 2.5f}}),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST_F(ScenePhysics, RayCastsMissOutsideTheBoardAndBeyondTheirReach) {
    // The board ends at x = 2 and z = 2.75, so 2.3 and 3.0 are just past it.
    EXPECT_FALSE(CastAt({2.3f, 0.0f, 0.0f}).has_value()) << "beside the board";
    EXPECT_FALSE(CastAt({0.0f, 0.0f, 3.0f}).has_value()) << "past its far edge";
    EXPECT_FALSE(CastAt({0.0f, 0.0f, 0.0f}, 5.0f).has_value()) << "the board is 10 units away";
    EXPECT_FALSE(physics.RayCast(Ray{{0, 8, -6}, {0, 1, 0}}, 100.0f).has_value()) << "upwards";
    // A zero vector cannot be normalized, so this ray has to count as a miss and not yield a hit
    // made of NaNs.
    EXPECT_FALSE(physics.RayCast(Ray{{0, 8, -6}, {0, 0, 0}}, 100.0f).has_value()) << "no direction";
}

TEST_F(ScenePhysics, RayCastsSkipIgnoredLayersTriggersAndDisabledColliders) {
    // The veil hangs in the path of the ray to the origin, which reaches its top face, y = 1.05,
    // at about z = -0.79, inside its span of -1 to 1. The board is therefore hit only if the veil
    // is skipped.
    SceneObject& veil = MakeBox("veil", {0.0f, 1.0f, 0.0f}, {2.0f, 0.1f, 2.0f});
    EXPECT_EQ(CastAt({0, 0, 0})->Collider.Get(), veil.GetComponent<SceneCollider>());
    // Changed on a live collider with no step in between: the next cast must already see the new
    // layer.
    veil.GetComponent<SceneCollider>()->Layer = engine::IGNORE_RAYCAST_LAYER;
    EXPECT_EQ(CastAt({0, 0, 0})->Collider.Get(), board->GetComponent<SceneCollider>());
    // Fills the same space as the veil, which stays on the ignored layer, so from here on only the
    // trigger flag decides whether the zone or the board is hit.
    SceneObject& zone =
        MakeBox("zone", {0.0f, 1.0f, 0.0f}, {2.0f, 0.1f, 2.0f}, engine::ColliderFlags::Trigger);
    EXPECT_EQ(CastAt({0, 0, 0})->Collider.Get(), board->GetComponent<SceneCollider>());
    const auto withTriggers =
        physics.RayCast(Ray{{0, 8, -6}, glm::normalize(glm::vec3(0, -8, 6))}, 100.0f,
                        engine::DEFAULT_RAYCAST_LAYERS, engine::TriggerHits::Hit);
    EXPECT_EQ(withTriggers->Collider.Get(), zone.GetComponent<SceneCollider>());
    board->SetActive(false);
    // This ray also crosses the veil and the zone, at about x = 0.87, z = 0.08, so a miss shows
    // that all three are passed over.
    EXPECT_FALSE(CastAt({1.0f, 0.0f, 1.0f}).has_value());
}

TEST_F(ScenePhysics, RayCastsFollowABoardThatMoved) {
    // Moves the top face to -1.1 + 0.1 = -1. There is no step before the cast, so the cast itself
    // has to pick up the new transform.
    engine::RequireTransform(*board).LocalPosition = {0.0f, -1.1f, 0.0f};
    const auto hit = physics.RayCast(Ray{{0.5f, 5.0f, 0.5f}, {0, -1, 0}});
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->Point.y, -1.0f, 1e-4f);
}

TEST_F(ScenePhysics, RigidBodyFallsOntoTheBoardAndRests) {
    SceneObject& crate = scene.CreateObject("crate");
    engine::RequireTransform(crate).LocalPosition = {0.5f, 2.0f, 0.5f};
    crate.AddComponent<SceneRigidBody>(physics);
    crate.AddComponent<SceneCollider>(physics, Collider::MakeBox(glm::vec3(0.1f)));
    // Two seconds, enough for the fall and for settling. The crate's half height is 0.1, so at
    // rest on the face at y = 0 its centre is at 0.1.
    for (int i = 0; i < 120; ++i) {
        physics.Step(DT);
    }
    const glm::vec3 rest = engine::RequireTransform(crate).GetPosition();
    EXPECT_NEAR(rest.y, 0.1f, 0.01f);
    EXPECT_NEAR(rest.x, 0.5f, 0.01f);
}

TEST_F(ScenePhysics, KinematicMovesAreCarriedOutByTheStepAndCarryWhatRestsOnThem) {
    SceneObject& platform = MakeBox("platform", {0.0f, 1.0f, 0.0f}, {1.0f, 0.1f, 1.0f});
    SceneRigidBody& mover = platform.AddComponent<SceneRigidBody>(physics);
    mover.IsKinematic = true;
    platform.SetActive(false); // settings take effect when it is enabled again
    platform.SetActive(true);
    SceneObject& crate = scene.CreateObject("crate");
    // The platform's top is at 1.05 and the crate's half height is 0.1, so it starts just
    // touching, without a drop that could shift it.
    engine::RequireTransform(crate).LocalPosition = {0.0f, 1.15f, 0.0f};
    crate.AddComponent<SceneRigidBody>(physics);
    crate.AddComponent<SceneCollider>(physics, Collider::MakeBox(glm::vec3(0.1f)));
    for (int i = 0; i < 30; ++i) {
        physics.Step(DT); // settle
    }
    for (int i = 1; i <= 60; ++i) {
        // Targets are absolute, 0.005 further each step, ending at 0.005 * 60 = 0.3. The crate may
        // lag by slipping, hence the looser bound of 0.2 for it.
        mover.MovePosition({0.005f * static_cast<float>(i), 1.0f, 0.0f});
        physics.Step(DT);
    }
    EXPECT_NEAR(engine::RequireTransform(platform).GetPosition().x, 0.3f, 1e-5f);
    EXPECT_GT(engine::RequireTransform(crate).GetPosition().x, 0.2f) << "friction carried it";
    // A turn about the platform's own z axis, as the spinner prototype asks for each frame.
    const glm::quat start = engine::RequireTransform(platform).GetRotation();
    for (int i = 0; i < 30; ++i) {
        // Read anew each time, so the turns add up to 30 degrees only if each step has written the
        // previous one back to the transform. Multiplying on the right turns about the platform's
        // own axis.
        const glm::quat now = engine::RequireTransform(platform).GetRotation();
        mover.MoveRotation(now * glm::angleAxis(glm::radians(1.0f), glm::vec3(0, 0, 1)));
        physics.Step(DT);
    }
    const glm::quat turned = engine::RequireTransform(platform).GetRotation();
    EXPECT_NEAR(glm::degrees(glm::angle(glm::inverse(start) * turned)), 30.0f, 1e-2f);
}

TEST_F(ScenePhysics, RigidBodyWithoutAPositiveMassIsMovedOnlyKinematicallyWithAnError) {
    // Must exist before the step that logs the error, or there would be nothing to count.
    engine::CaptureSink log;
    SceneObject& crate = scene.CreateObject("weightless");
    engine::RequireTransform(crate).LocalPosition = {0.0f, 2.0f, 0.0f};
    SceneRigidBody& body = crate.AddComponent<SceneRigidBody>(physics);
    // Set after the component was added and before the first step. The body must then report the
    // error once and stay at exactly y = 2, with no fall at all.
    body.Mass = 0.0f;
    crate.AddComponent<SceneCollider>(physics, Collider::MakeBox(glm::vec3(0.1f)));
    physics.Step(DT);
    EXPECT_EQ(log.Count(engine::LogLevel::Error, "'weightless'"), 1);
    EXPECT_EQ(engine::RequireTransform(crate).GetPosition().y, 2.0f);
}

TEST(ScenePhysicsLifetime, ComponentsOutliveTheirPhysicsSceneSafely) {
    engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("short");
    auto physics = std::make_unique<PhysicsScene>();
    SceneObject& object = scene.CreateObject("box");
    object.AddComponent<SceneRigidBody>(*physics);
    object.AddComponent<SceneCollider>(*physics, Collider::MakeSphere(0.5f));
    EXPECT_EQ(physics->GetColliderCount(), 1);
    // From here the components refer to a physics scene that is gone. Disabling, enabling and
    // finally destroying them each has to cope with that; getting to the end without a crash is
    // the result.
    physics.reset();
    object.SetActive(false);
    object.SetActive(true);
    engine::SceneRegistry::Get().CloseAll();
    SUCCEED();
}

} // namespace
