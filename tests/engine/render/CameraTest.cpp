/*
 * Checks that a camera's conversions between world space, screen points and rays agree with each
 * other, for perspective and orthographic projection. A table of camera poses drives the round
 * trips, which go out through one conversion and back through its opposite, so no expected
 * matrices are needed. Separate tests pin absolute values for an orthographic view, the choice of
 * the main camera and the flip from window rows to screen rows. Screen points have their origin at
 * the bottom left, with y growing upwards.
 */
#include "engine/render/Camera.h"

#include "engine/core/Screen.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/SceneTransform.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <string>

namespace {

struct CameraCase {
    const char* Name;
    engine::Projection Projection;
    glm::vec3 Position;
    glm::vec3 LookAt;
};

// The straight-down pose looks along the world's vertical axis, where a look-at built on a
// vertical up vector has no sideways direction to derive. The last pose is exactly level, looking
// along -x.
const CameraCase CAMERAS[] = {
    {"PerspectiveAboveBoard", engine::Projection::Perspective, {0.0f, 7.6f, 3.4f}, {0, 0, 0.35f}},
    {"PerspectiveStraightDown", engine::Projection::Perspective, {0.0f, 9.0f, 0.0f}, {0, 0, 0}},
    {"PerspectiveOblique", engine::Projection::Perspective, {-3.0f, 2.0f, 6.0f}, {1, 0.5f, -1}},
    {"OrthographicAboveBoard", engine::Projection::Orthographic, {0.0f, 7.6f, 3.4f}, {0, 0, 0}},
    {"OrthographicSideways", engine::Projection::Orthographic, {5.0f, 1.0f, 0.0f}, {0, 1, 0}},
};

class CameraRoundTrip : public testing::TestWithParam<CameraCase> {
protected:
    void SetUp() override {
        engine::Screen::SetSize({540, 960});
        engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("camera");
        engine::SceneObject& object = scene.CreateObject("Camera");
        engine::SceneTransform& transform = object.AddComponent<engine::SceneTransform>();
        transform.LocalPosition = GetParam().Position;
        // Needs the position set first, since the direction to the target is measured from it.
        transform.LookAt(GetParam().LookAt);
        Camera = &object.AddComponent<engine::Camera>();
        Camera->Projection = GetParam().Projection;
    }

    engine::Camera* Camera = nullptr;

    // Built with the fixture, so it exists before SetUp changes the screen size and opens a scene.
    engine::ProcessStateGuard _processState;
};

const glm::vec2 SCREEN_POINTS[] = {
    {0.0f, 0.0f}, {270.0f, 480.0f}, {539.0f, 959.0f}, {12.5f, 900.25f}, {400.0f, 33.0f}};

TEST_P(CameraRoundTrip, RayThroughScreenPointProjectsBackOntoIt) {
    for (const glm::vec2 point : SCREEN_POINTS) {
        SCOPED_TRACE(testing::Message() << "screen point " << point.x << ", " << point.y);
        const engine::Ray ray = Camera->ScreenPointToRay(point);
        EXPECT_NEAR(glm::length(ray.Direction), 1.0f, 1e-5f);
        // Every point along the ray must land on the same pixel, near or far. The direction has
        // unit length, so these are distances in world units.
        for (const float distance : {0.5f, 5.0f, 40.0f}) {
            const glm::vec3 back = Camera->WorldToScreenPoint(ray.GetPoint(distance));
            // Well within a pixel: the touch area's ray cast depends on it.
            EXPECT_NEAR(back.x, point.x, 0.01f);
            EXPECT_NEAR(back.y, point.y, 0.01f);
        }
    }
}

TEST_P(CameraRoundTrip, WorldPointSurvivesScreenAndBack) {
    const glm::vec3 worldPoints[] = {{0, 0, 0}, {1.5f, 0.2f, -2.0f}, {-1.9f, 0.0f, 2.7f}};
    for (const glm::vec3& world : worldPoints) {
        const glm::vec3 screen = Camera->WorldToScreenPoint(world);
        EXPECT_GT(screen.z, 0.0f); // in front of the camera
        // The z from the projection is the depth, and it must be passed back: x and y alone fix
        // only a ray, not a point.
        const glm::vec3 back = Camera->ScreenToWorldPoint(screen);
        EXPECT_NEAR(glm::distance(back, world), 0.0f, 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CameraRoundTrip, testing::ValuesIn(CAMERAS),
                         [](const testing::TestParamInfo<CameraCase>& c) {
                             return std::string(c.param.Name);
                         });

class CameraScene : public testing::Test {
protected:
    void SetUp() override { engine::Screen::SetSize({1080, 1920}); }

    // Leaves the rotation alone, so the camera looks down -Z. Each call opens a scene of its own.
    engine::Camera& AddCamera(const char* name, glm::vec3 position) {
        engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty(name);
        engine::SceneObject& object = scene.CreateObject(name);
        object.AddComponent<engine::SceneTransform>().LocalPosition = position;
        return object.AddComponent<engine::Camera>();
    }

    engine::ProcessStateGuard _processState;
};

TEST_F(CameraScene, OrthographicEdgesMapToScreenEdges) {
    engine::Camera& camera = AddCamera("ortho", {0, 0, 10});
    camera.Projection = engine::Projection::Orthographic;
    camera.OrthographicSize = 5.0f;
    // Looking down -Z: half height 5, half width 5 * 1080 / 1920.
    const glm::vec3 topRight = camera.WorldToScreenPoint({5.0f * 0.5625f, 5.0f, 0.0f});
    EXPECT_NEAR(topRight.x, 1080.0f, 1e-3f);
    EXPECT_NEAR(topRight.y, 1920.0f, 1e-3f);
    // The depth is measured along the view: from the camera at z = 10 to the point at z = 0.
    EXPECT_NEAR(topRight.z, 10.0f, 1e-4f);
    const engine::Ray ray = camera.ScreenPointToRay({0.0f, 0.0f});
    // In an orthographic view the screen position shifts the ray's origin, here to (-2.8125, -5),
    // while the direction stays that of the camera.
    EXPECT_NEAR(ray.Origin.x, -5.0f * 0.5625f, 1e-4f);
    EXPECT_NEAR(ray.Origin.y, -5.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(ray.Direction, glm::vec3(0, 0, -1)), 0.0f, 1e-6f);
}

TEST_F(CameraScene, MainCameraIsFirstEnabledMarkedMain) {
    engine::Camera& first = AddCamera("first", {0, 0, 0});
    engine::Camera& second = AddCamera("second", {0, 0, 1});
    first.IsMain = false;
    // The second camera was not marked here, so a new camera counts as main by default.
    EXPECT_EQ(engine::Camera::GetMain(), &second);
    second.SetEnabled(false);
    // A disabled camera is passed over, and an enabled one that is not marked main does not stand
    // in for it.
    EXPECT_EQ(engine::Camera::GetMain(), nullptr);
    first.IsMain = true;
    EXPECT_EQ(engine::Camera::GetMain(), &first);
}

TEST(WindowToScreenPoint, FlipsRowsAboutTheScreenHeight) {
    const glm::vec2 screen = engine::WindowToScreenPoint({10.0f, 0.0f}, 960);
    // Row 0 gives 960 - 0 = 960 and row 960 gives 0: the flip uses the full height, not height -
    // 1, and leaves x as it is.
    EXPECT_EQ(screen, glm::vec2(10.0f, 960.0f));
    EXPECT_EQ(engine::WindowToScreenPoint({3.0f, 960.0f}, 960), glm::vec2(3.0f, 0.0f));
}

} // namespace
