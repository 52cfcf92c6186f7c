/*
 * Checks that turning screen pixels into world points and back agrees for a perspective and a
 * turned orthographic camera, and that a ray misses planes behind it or parallel to it. Both
 * parameterised tests run over the camera table and loop over the same pixels, so a new table row
 * is covered by both.
 */
#include "engine/ui/CanvasCamera.h"

#include <gtest/gtest.h>

#include "tests/support/ui/UiTestScene.h"

namespace {

struct CameraCase {
    const char* Name;
    engine::CameraProjection Camera;
};

const glm::vec2 SCREEN{1080.0f, 1920.0f};

const CameraCase CAMERAS[] = {
    {"Perspective", testing_support::PerspectiveCamera(SCREEN)},
    {"TurnedOrthographic", testing_support::TurnedOrthographicCamera(SCREEN)},
};

// Two opposite corners, the centre and a point off both centre lines, which would expose a
// mirrored axis.
const glm::vec2 PIXELS[] = {{0.0f, 0.0f}, {540.0f, 960.0f}, {1080.0f, 1920.0f}, {17.5f, 1500.0f}};

class CameraProjectionRoundTrip : public testing::TestWithParam<CameraCase> {};

TEST_P(CameraProjectionRoundTrip, PointsAlongAPixelsRayLandOnThatPixel) {
    const engine::CameraProjection& camera = GetParam().Camera;
    for (const glm::vec2 pixel : PIXELS) {
        const engine::UiRay ray = camera.ScreenPointToRay(pixel);
        for (const float distance : {1.0f, 7.0f, 40.0f}) {
            const glm::vec3 screen =
                camera.WorldToScreenPoint(ray.Origin + ray.Direction * distance);
            EXPECT_NEAR(screen.x, pixel.x, 0.05f);
            EXPECT_NEAR(screen.y, pixel.y, 0.05f);
            EXPECT_GT(screen.z, 0.0f); // in front of the camera
        }
    }
}

TEST_P(CameraProjectionRoundTrip, PointAtDepthLandsOnThePixelAtThatDepth) {
    const engine::CameraProjection& camera = GetParam().Camera;
    for (const glm::vec2 pixel : PIXELS) {
        const glm::vec3 screen = camera.WorldToScreenPoint(camera.ScreenPointAtDepth(pixel, 6.0f));
        EXPECT_NEAR(screen.x, pixel.x, 0.05f);
        EXPECT_NEAR(screen.y, pixel.y, 0.05f);
        EXPECT_NEAR(screen.z, 6.0f, 1e-3f);
    }
}

// The name becomes part of the test name, so it has to be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, CameraProjectionRoundTrip, testing::ValuesIn(CAMERAS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

TEST(IntersectPlane, MissesPlanesBehindTheRayAndAlongIt) {
    const engine::UiRay ray{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
    EXPECT_FALSE(engine::IntersectPlane(ray, {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 1.0f}));
    // This plane is x = 0, which contains the ray: the direction has no part along the normal, so
    // there is no single hit point.
    EXPECT_FALSE(engine::IntersectPlane(ray, {0.0f, 0.0f, -5.0f}, {1.0f, 0.0f, 0.0f}));
    // The normal points along the ray, and that still counts as a hit. The plane's point lies off
    // to the side, which doesn't matter.
    const auto hit = engine::IntersectPlane(ray, {3.0f, 1.0f, -5.0f}, {0.0f, 0.0f, -1.0f});
    ASSERT_TRUE(hit);
    EXPECT_FLOAT_EQ(hit->z, -5.0f);
}

} // namespace
