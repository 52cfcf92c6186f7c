/*
 * Runs three small scene behaviours frame by frame and checks what they do to objects, to the
 * shown count and to a physics body. The fixture opens an empty scene with a physics host and a
 * ShowInfo, and Frame advances scene and physics together. A test adds a component, runs frames,
 * then reads back transforms, liveness or Info.Count.
 */
#include "game/testscenes/Prototypes.h"

#include "engine/core/Time.h"
#include "engine/physics/PhysicsSceneHost.h"
#include "engine/physics/SceneCollider.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/SceneTransform.h"
#include "game/interaction/ShowInfo.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

using namespace game;

namespace {

class PrototypesTest : public testing::Test {
protected:
    // Time is set first so that updates see this frame's dt. Physics steps after them, so it can
    // act on what they asked for, and EndFrame closes the frame last.
    void Frame(float dt = 1.0f / 60.0f) {
        engine::Time::BeginFrame(dt);
        engine::SceneRegistry::Get().Update();
        Physics.Step(dt);
        engine::SceneRegistry::Get().EndFrame();
    }

    // Members are built in declaration order, and Physics and Info both need Scene to be bound
    // already.
    engine::Scene& Scene = engine::SceneRegistry::Get().OpenEmpty("prototypes");
    engine::PhysicsScene& Physics =
        Scene.CreateObject("physics").AddComponent<engine::PhysicsSceneHost>().GetPhysicsScene();
    ShowInfo& Info = Scene.CreateObject("info").AddComponent<ShowInfo>();
    engine::ProcessStateGuard _processState;
};

TEST_F(PrototypesTest, EmitterMakesTenCountedCopiesPerFrameInARow) {
    engine::SceneObject& emitter = Scene.CreateObject("emitter");
    engine::RequireTransform(emitter).LocalPosition = {1.0f, 2.0f, 3.0f};
    std::vector<engine::SceneObject*> made;
    emitter.AddComponent<EmmitSuna2>().Template =
        [&made](engine::Scene& into) -> engine::SceneObject& {
        made.push_back(&into.CreateObject("grain"));
        return *made.back();
    };
    Frame();
    Frame();
    ASSERT_EQ(made.size(), 20U);
    EXPECT_EQ(Info.Count, 20);
    EXPECT_EQ(engine::RequireTransform(*made[0]).GetPosition(), glm::vec3(1.0f, 2.0f, 3.0f));
    // Copies stand 0.1 apart along x from the emitter, so the tenth is at 1.0 + 9 * 0.1 = 1.9.
    EXPECT_NEAR(engine::RequireTransform(*made[9]).GetPosition().x, 1.9f, 1e-5f);
}

TEST_F(PrototypesTest, FallenObjectsGoOnlyBelowTheFloor) {
    Info.Count = 2;
    std::vector<engine::Ref<engine::SceneObject>> drops;
    // One drop exactly on the limit and one just under it: -3.0 must stay, -3.001 must go and
    // lower the count from 2 to 1.
    for (const float y : {-3.0f, -3.001f}) {
        engine::SceneObject& drop = Scene.CreateObject("drop");
        engine::RequireTransform(drop).LocalPosition = {0.0f, y, 0.0f};
        drop.AddComponent<DeleteDrop>();
        drops.emplace_back(drop);
    }
    Frame();
    EXPECT_TRUE(drops[0].IsAlive());
    EXPECT_FALSE(drops[1].IsAlive());
    EXPECT_EQ(Info.Count, 1);
}

TEST_F(PrototypesTest, RotatorTurnsItsBodyAboutItsOwnZThroughThePhysics) {
    struct Case {
        float Speed;
        float Degrees; // after one second
    };

    for (const Case c : {Case{90.0f, 90.0f}, Case{-90.0f, -90.0f}, Case{0.0f, 0.0f}}) {
        SCOPED_TRACE(c.Speed);
        engine::SceneObject& paddle = Scene.CreateObject("paddle");
        engine::RequireTransform(paddle);
        paddle.AddComponent<engine::SceneCollider>(Physics,
                                                   engine::Collider::MakeBox({1, 0.1f, 1}));
        engine::SceneRigidBody& body = paddle.AddComponent<engine::SceneRigidBody>(Physics);
        body.IsKinematic = true;
        paddle.SetActive(false); // the body takes its settings when it is enabled
        paddle.SetActive(true);
        Rotator2& rotator = paddle.AddComponent<Rotator2>();
        rotator.speed = c.Speed;
        rotator.r = body;
        // Sixty frames of 1/60 s make the one second that Degrees is given for.
        for (int frame = 0; frame < 60; ++frame) {
            Frame();
        }
        const glm::quat turned = engine::RequireTransform(paddle).GetRotation();
        const glm::quat expected = glm::angleAxis(glm::radians(c.Degrees), glm::vec3(0, 0, 1));
        // q and -q are the same rotation, hence the abs. The dot product is the cosine of half the
        // angle between the two, so 2e-3 allows about 7 degrees, while a turn the wrong way (90
        // against -90) gives 0 and fails.
        EXPECT_NEAR(std::abs(glm::dot(turned, expected)), 1.0f, 2e-3f);
        engine::Destroy(paddle);
        Frame();
    }
}

} // namespace
