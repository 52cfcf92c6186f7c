/*
 * Checks how canvases size, place and order themselves from the screen, a camera or their own
 * rectangle. Most tests set up the screen or camera, call UpdateCanvases and then read the scale
 * factor, the size in canvas units and the world corners. Screen canvases scale from a 540 x 960
 * reference, so the usual 1080 x 1920 screen gives a factor of 2. The remaining tests cover nested
 * canvases and the back-to-front order of the roots.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/Screen.h"
#include "engine/ui/CanvasFit.h"
#include "engine/ui/CanvasUpdate.h"

#include <gtest/gtest.h>

#include "tests/support/ui/UiTestScene.h"

namespace {

using engine::Canvas;
using engine::CanvasRenderMode;

struct ScalerCase {
    const char* Name;
    glm::ivec2 Screen;
    // Weight between the two fits: 0 scales by width, 1 by height.
    float Match;
    float ScaleFactor;
    glm::vec2 CanvasSize; // for the 540 x 960 reference
};

// Each axis has a ratio of screen to reference; Match blends the two, and the canvas size is the
// screen divided by the result. The halfway case has 1080 / 540 = 2 and 3840 / 960 = 4, whose
// geometric mean is 2.828, where a plain average would give 3. Its width is then 1080 / 2.828 =
// 381.84 units.
const ScalerCase SCALER_CASES[] = {
    {"ReferencePhoneDoubled", {1080, 1920}, 0.0f, 2.0f, {540.0f, 960.0f}},
    {"TallPhoneFitsWidth", {1080, 2340}, 0.0f, 2.0f, {540.0f, 1170.0f}},
    {"TallPhoneFitsHeight", {1080, 2340}, 1.0f, 2.4375f, {443.07693f, 960.0f}},
    {"HalfwayBlendIsGeometric", {1080, 3840}, 0.5f, 2.8284271f, {381.83768f, 1357.6451f}},
    {"LandscapeFitsWidth", {1920, 1080}, 0.0f, 3.5555556f, {540.0f, 303.75f}},
};

// The scene fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in that base a second time.
class CanvasScaling : public testing_support::UiSceneTest,
                      public testing::WithParamInterface<ScalerCase> {};

TEST_P(CanvasScaling, OverlayCoversTheScreenInReferenceUnits) {
    const ScalerCase& c = GetParam();
    engine::Screen::SetSize(c.Screen);
    Canvas& canvas = MakeCanvas({.MatchWidthOrHeight = c.Match});
    engine::UpdateCanvases();
    EXPECT_NEAR(canvas.GetScaleFactor(), c.ScaleFactor, 1e-4f);
    const glm::vec2 size = canvas.GetUiRect().GetRect().GetSize();
    EXPECT_NEAR(size.x, c.CanvasSize.x, 1e-2f);
    EXPECT_NEAR(size.y, c.CanvasSize.y, 1e-2f);
    // An overlay's world corners are in screen pixels whatever its scale. Index 0 is the lower
    // left and index 2 the upper right.
    const auto corners = canvas.GetUiRect().GetWorldCorners();
    EXPECT_NEAR(corners[0].x, 0.0f, 1e-2f);
    EXPECT_NEAR(corners[0].y, 0.0f, 1e-2f);
    EXPECT_NEAR(corners[2].x, static_cast<float>(c.Screen.x), 1e-2f);
    EXPECT_NEAR(corners[2].y, static_cast<float>(c.Screen.y), 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(Table, CanvasScaling, testing::ValuesIn(SCALER_CASES),
                         [](const auto& tested) { return std::string(tested.param.Name); });

using CanvasTest = testing_support::UiSceneTest;

TEST_F(CanvasTest, FollowsTheScreenWhenItTurns) {
    Canvas& canvas = MakeCanvas();
    // Changed after the canvas exists, so the next update has to pick it up: the factor becomes
    // 1920 / 540 and the width stays at 540 units.
    engine::Screen::SetSize({1920, 1080});
    engine::UpdateCanvases();
    EXPECT_NEAR(canvas.GetUiRect().GetRect().Width, 540.0f, 1e-3f);
    EXPECT_NEAR(canvas.GetUiRect().GetWorldCorners()[2].x, 1920.0f, 1e-2f);
    EXPECT_NEAR(canvas.GetUiRect().GetWorldCorners()[2].y, 1080.0f, 1e-2f);
}

TEST_F(CanvasTest, CameraCanvasFillsTheViewAtItsPlaneDistance) {
    const struct {
        const char* Name;
        engine::CameraProjection Camera;
    } cases[] = {
        {"Perspective", testing_support::PerspectiveCamera(glm::vec2(SCREEN))},
        {"TurnedOrthographic", testing_support::TurnedOrthographicCamera(glm::vec2(SCREEN))},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Canvas& canvas = MakeCanvas({.RenderMode = CanvasRenderMode::ScreenCamera});
        auto& camera = _scene.CreateObject("camera").AddComponent<testing_support::TestCamera>();
        camera.Projection = c.Camera;
        canvas.SetCamera(&camera);
        canvas.PlaneDistance = 8.0f;
        engine::UpdateCanvases();
        const auto corners = canvas.GetUiRect().GetWorldCorners();
        const glm::vec3 lowerLeft = c.Camera.WorldToScreenPoint(corners[0]);
        const glm::vec3 upperRight = c.Camera.WorldToScreenPoint(corners[2]);
        EXPECT_NEAR(lowerLeft.x, 0.0f, 0.05f);
        EXPECT_NEAR(lowerLeft.y, 0.0f, 0.05f);
        EXPECT_NEAR(upperRight.x, 1080.0f, 0.05f);
        EXPECT_NEAR(upperRight.y, 1920.0f, 0.05f);
        // Both corners have to lie at the plane distance, so the canvas must turn along with a
        // turned camera.
        EXPECT_NEAR(lowerLeft.z, 8.0f, 1e-3f);
        EXPECT_NEAR(upperRight.z, 8.0f, 1e-3f);
        // Removes this case's canvas before the next one is made; EndFrame follows Destroy to
        // complete the removal.
        engine::Destroy(canvas.GetSceneObject());
        engine::SceneRegistry::Get().EndFrame();
    }
}

TEST_F(CanvasTest, CameraCanvasWithoutCameraLaysOutAsAnOverlay) {
    Canvas& canvas = MakeCanvas({.RenderMode = CanvasRenderMode::ScreenCamera});
    auto& camera = _scene.CreateObject("camera").AddComponent<testing_support::TestCamera>();
    camera.Projection = testing_support::PerspectiveCamera(glm::vec2(SCREEN));
    canvas.SetCamera(&camera);
    // The canvas still refers to this camera when it goes. It then has to report no camera and lay
    // itself out in screen pixels.
    engine::Destroy(camera.GetSceneObject());
    engine::SceneRegistry::Get().EndFrame();
    engine::UpdateCanvases();
    EXPECT_EQ(canvas.GetCamera(), nullptr);
    EXPECT_NEAR(canvas.GetUiRect().GetWorldCorners()[2].x, 1080.0f, 1e-2f);
    EXPECT_NEAR(canvas.GetUiRect().GetWorldCorners()[2].y, 1920.0f, 1e-2f);
}

TEST_F(CanvasTest, WorldCanvasKeepsItsOwnPlacement) {
    Canvas& canvas = MakeCanvas({.RenderMode = CanvasRenderMode::World});
    engine::UiRect& rect = canvas.GetUiRect();
    rect.SizeDelta = {3.0f, 2.0f};
    rect.AnchoredPosition = {10.0f, 20.0f};
    engine::UpdateCanvases();
    EXPECT_EQ(rect.GetRect().GetSize(), glm::vec2(3.0f, 2.0f));
    // The rectangle is centred on its position: 10 - 3 / 2 = 8.5 and 20 - 2 / 2 = 19. The update
    // has left the size and position alone.
    EXPECT_EQ(glm::vec2(rect.GetWorldCorners()[0]), glm::vec2(8.5f, 19.0f));
    EXPECT_EQ(canvas.GetScaleFactor(), 1.0f);
}

TEST_F(CanvasTest, NestedCanvasAnswersForItsRoot) {
    Canvas& root = MakeCanvas();
    engine::UiRect& panel =
        engine::CreateUiObject(_scene, "panel", root.GetUiRect(), engine::RectPlacement::Fill());
    Canvas& nested = panel.GetSceneObject().AddComponent<Canvas>();
    engine::UiRect& leaf =
        engine::CreateUiObject(_scene, "leaf", panel, engine::RectPlacement::Fill());
    engine::UpdateCanvases();
    EXPECT_TRUE(root.IsRootCanvas());
    EXPECT_FALSE(nested.IsRootCanvas());
    EXPECT_EQ(&nested.GetRootCanvas(), &root);
    // The search upwards stops at the first canvas it meets, here the one on the panel, and
    // doesn't go on to the root.
    EXPECT_EQ(Canvas::FindNearest(leaf.GetSceneObject()), &nested);
    // Taken from the root: 1080 / 540 = 2.
    EXPECT_EQ(nested.GetScaleFactor(), 2.0f);
    const std::vector<Canvas*> roots = Canvas::GetRootCanvases();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0], &root);
}

TEST_F(CanvasTest, RootCanvasesRunBackToFront) {
    // The high overlay is made before the low one, so the order of creation can't produce the
    // expected list.
    Canvas& overlayHigh = MakeCanvas({.SortOrder = 1});
    Canvas& world = MakeCanvas({.RenderMode = CanvasRenderMode::World, .SortOrder = 5});
    Canvas& overlayLow = MakeCanvas({.SortOrder = 0});
    Canvas& camera = MakeCanvas({.RenderMode = CanvasRenderMode::ScreenCamera});
    Canvas& hidden = MakeCanvas({.SortOrder = 9});
    hidden.GetSceneObject().SetActive(false);
    // Both overlays come after the world canvas although its sort order of 5 is higher than
    // theirs; between themselves, sort order decides. The inactive canvas is absent in spite of
    // its 9.
    EXPECT_EQ(Canvas::GetRootCanvases(),
              (std::vector<Canvas*>{&camera, &world, &overlayLow, &overlayHigh}));
}

} // namespace
