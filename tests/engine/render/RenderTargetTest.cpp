/*
 * Checks clearing, reading and copying pixels, which all work on the active render target, or on
 * the screen when that is null. The active target is shared state, so tests that activate a local
 * target set it back to null before that target is destroyed. The capture tests draw a picture
 * with four different corners, which shows that captured images start at the top row while copied
 * rectangles start at the bottom left.
 */
#include "engine/render/RenderTarget.h"

#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneTransform.h"

#include <gtest/gtest.h>

#include "tests/support/render/RenderTest.h"

namespace {

using testing_support::RenderTest;

const glm::u8vec4 NONE{0, 0, 0, 0};

// Stops at the first pixel that differs. An image with no pixels counts as a match.
bool AllPixelsAre(const engine::Image& image, glm::u8vec4 color) {
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            if (image.At(x, y) != color) {
                return false;
            }
        }
    }
    return true;
}

class RenderTargetTest : public RenderTest {};

TEST_F(RenderTargetTest, ClearFillsTheTargetAndLeavesTheActiveOneActive) {
    engine::RenderTarget cleared({64, 32, 24});
    engine::RenderTarget other({16, 16, 0});
    // Made active and cleared to blue first, so the last checks can tell that the red clear did
    // not reach it.
    engine::RenderTarget::SetActive(&other);
    engine::ClearActiveTarget(engine::ClearMask::ColorAndDepth, {0, 0, 1, 1});

    // Clearing by making a target active for the duration, as the library's helper does.
    engine::RenderTarget* previous = engine::RenderTarget::GetActive();
    engine::RenderTarget::SetActive(&cleared);
    engine::ClearActiveTarget(engine::ClearMask::ColorAndDepth, {1, 0, 0, 1});
    // Read while the red target is still active, since the read takes its pixels from the active
    // one.
    const engine::Image red = engine::ReadActiveTargetPixels({0, 0, 64, 32});
    engine::RenderTarget::SetActive(previous);

    EXPECT_EQ(engine::RenderTarget::GetActive(), &other);
    EXPECT_TRUE(AllPixelsAre(red, {255, 0, 0, 255}));
    EXPECT_TRUE(AllPixelsAre(engine::ReadActiveTargetPixels({0, 0, 16, 16}), {0, 0, 255, 255}));
    engine::RenderTarget::SetActive(nullptr);
}

TEST_F(RenderTargetTest, MultisampledTargetResolvesBeforeItIsRead) {
    engine::RenderTarget target({32, 32, 24, engine::RenderTargetFormat::Rgba8, 4});
    engine::RenderTarget::SetActive(&target);
    engine::ClearActiveTarget(engine::ClearMask::Color, {0, 1, 0, 1});
    EXPECT_TRUE(AllPixelsAre(engine::ReadActiveTargetPixels({0, 0, 32, 32}), {0, 255, 0, 255}));
    engine::RenderTarget::SetActive(nullptr);
}

TEST_F(RenderTargetTest, CopyIntoSmallerTextureTakesTheBottomLeftPart) {
    engine::RenderTarget target({64, 32, 0});
    engine::RenderTarget::SetActive(&target);
    engine::ClearActiveTarget(engine::ClearMask::Color, {1, 1, 0, 1});

    engine::Texture small(16, 8);
    small.ReadPixels({0, 0, small.GetWidth(), small.GetHeight()}, 0, 0);
    EXPECT_TRUE(AllPixelsAre(small.GetImage(), {255, 255, 0, 255}));

    // Into the middle of a bigger texture: only the part that fits is written.
    engine::Texture big(100, 50);
    // Placed at (60, 40), the 64x32 block would reach (124, 72) in a 100x50 texture, so only
    // columns 60 to 99 and rows 40 to 49 fit.
    big.ReadPixels({0, 0, 64, 32}, 60, 40);
    const engine::Image& image = big.GetImage();
    // Copy positions count rows from the bottom but images from the top: row 40 is image row 9,
    // and row 39, just below the copy, is image row 10.
    EXPECT_EQ(image.At(60, 50 - 1 - 40), glm::u8vec4(255, 255, 0, 255)); // first copied pixel
    EXPECT_EQ(image.At(99, 0), glm::u8vec4(255, 255, 0, 255));           // top-right corner
    EXPECT_EQ(image.At(59, 0), NONE);                                    // left of the copy
    EXPECT_EQ(image.At(60, 50 - 1 - 39), NONE);                          // below the copy
    engine::RenderTarget::SetActive(nullptr);
}

// A four-colour picture seen straight on by an orthographic camera that it fills exactly.
class ScreenCaptureTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        engine::Image quadrants = engine::Image::Filled(2, 2, NONE);
        quadrants.Set(0, 0, TOP_LEFT);
        quadrants.Set(1, 0, TOP_RIGHT);
        quadrants.Set(0, 1, BOTTOM_LEFT);
        quadrants.Set(1, 1, BOTTOM_RIGHT);
        auto texture = std::make_shared<engine::Texture>(0, 0);
        texture->SetImage(quadrants);
        // Keeps hard edges between the quadrants; linear filtering would blend colours inside the
        // 40x20 corner that must be pure blue.
        texture->Filter = engine::TextureFilter::Nearest;

        engine::SceneObject& camera = Scene->CreateObject("Camera");
        camera.AddComponent<engine::SceneTransform>().LocalPosition = {0, 0, 5};
        auto& view = camera.AddComponent<engine::Camera>();
        view.Projection = engine::Projection::Orthographic;
        view.OrthographicSize = 1.0f; // 2 units high; the screen is 96x64, so 3 units wide
        engine::SceneObject& picture = Scene->CreateObject("Picture");
        // Unscaled, the 2x2 sprite is 0.02 units wide and high, so this makes it 3 by 2 units, the
        // size of the view.
        picture.AddComponent<engine::SceneTransform>().LocalScale = {1.5f * 100.0f, 100.0f, 1};
        auto& drawer = picture.AddComponent<engine::SpriteDrawer>();
        drawer.Sprite = std::make_shared<engine::Sprite>(engine::Sprite::FromTexture(texture));
    }

    static constexpr glm::u8vec4 TOP_LEFT{255, 0, 0, 255};
    static constexpr glm::u8vec4 TOP_RIGHT{0, 255, 0, 255};
    static constexpr glm::u8vec4 BOTTOM_LEFT{0, 0, 255, 255};
    static constexpr glm::u8vec4 BOTTOM_RIGHT{255, 255, 255, 255};
};

TEST_F(ScreenCaptureTest, CaptureKeepsThePictureUpright) {
    Renderer->RenderFrame();
    const engine::Image shot = Renderer->CaptureScreen();
    ASSERT_EQ(shot.Width, 96);
    ASSERT_EQ(shot.Height, 64);
    // The four samples lie 10 pixels in from their corners: 85 is 96 - 1 - 10 and 53 is 64 - 1 -
    // 10.
    EXPECT_EQ(shot.At(10, 10), TOP_LEFT);
    EXPECT_EQ(shot.At(85, 10), TOP_RIGHT);
    EXPECT_EQ(shot.At(10, 53), BOTTOM_LEFT);
    EXPECT_EQ(shot.At(85, 53), BOTTOM_RIGHT);
}

TEST_F(ScreenCaptureTest, ScreenCopiesIntoATextureFromItsBottomLeft) {
    Renderer->RenderFrame();
    // The copy below reads the active target, so the frame must have left the screen active.
    ASSERT_EQ(engine::RenderTarget::GetActive(), nullptr); // the screen
    engine::Texture copy(40, 20);
    // Each quadrant is 48x32 pixels on the screen, so this rectangle stays within the bottom-left
    // one.
    copy.ReadPixels({0, 0, 40, 20}, 0, 0);
    // The copy is the screen's bottom-left 40x20: blue, as the picture's bottom-left is.
    EXPECT_TRUE(AllPixelsAre(copy.GetImage(), BOTTOM_LEFT));
}

} // namespace
