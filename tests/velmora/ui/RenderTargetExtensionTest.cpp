/*
 * Checks the helpers that copy a render target into a texture, clear one, and make one of screen
 * size. The fixture's screen has a different colour in each quadrant, so a flipped or shifted copy
 * shows in the pixels read back. The active render target is shared by the whole process, so the
 * tests also check that a helper leaves it as it found it.
 */
#include "velmora/ui/RenderTargetExtension.h"

#include "engine/core/Screen.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Texture.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "velmora/ui/RenderTargetUtil.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/velmora/ui/QuadrantScreenTest.h"

namespace {

using testing_support::AllPixelsAre;
using velmora::RenderTargetExtension;

class RenderTargetHelpers : public testing_support::QuadrantScreenTest {
protected:
    engine::RenderTarget& ScreenTarget() { return Renderer->GetScreenTarget(); }
};

TEST_F(RenderTargetHelpers, CreateTextureCopiesTheTargetUprightAndKeepsTheActiveOne) {
    engine::RenderTarget other({8, 8, 0});
    // Another target is made active first, so the check below notices a copy that leaves the
    // copied target bound.
    engine::RenderTarget::SetActive(&other);

    const std::unique_ptr<engine::Texture> copy =
        RenderTargetExtension::CreateTexture(ScreenTarget());

    EXPECT_EQ(engine::RenderTarget::GetActive(), &other);
    ASSERT_EQ(copy->GetSize(), SCREEN);
    const engine::Image& image = copy->GetImage(); // top row first
    // One point well inside each quadrant; a copy left in OpenGL's bottom-up row order would swap
    // the top and bottom colours.
    EXPECT_EQ(image.At(10, 10), TOP_LEFT);
    EXPECT_EQ(image.At(85, 10), TOP_RIGHT);
    EXPECT_EQ(image.At(10, 53), BOTTOM_LEFT);
    EXPECT_EQ(image.At(85, 53), BOTTOM_RIGHT);
}

TEST_F(RenderTargetHelpers, CopyToTextureReadsTheTexturesSizeFromTheBottomLeft) {
    struct Case {
        const char* Name;
        glm::ivec2 Size;
    };

    // A quadrant is 48 x 32 pixels, so the second size is the largest that still shows one colour.
    const Case cases[] = {{"InsideTheBottomLeftQuadrant", {40, 20}},
                          {"ExactlyTheBottomLeftQuadrant", {48, 32}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        engine::Texture texture(c.Size.x, c.Size.y);
        RenderTargetExtension::CopyToTexture(ScreenTarget(), texture);
        EXPECT_EQ(texture.GetSize(), c.Size);
        EXPECT_TRUE(AllPixelsAre(texture.GetImage(), BOTTOM_LEFT));
        // Null stands for the screen, with no other target active.
        EXPECT_EQ(engine::RenderTarget::GetActive(), nullptr);
    }

    // One pixel more each way reaches into the other three quadrants.
    engine::Texture wider(49, 33);
    RenderTargetExtension::CopyToTexture(ScreenTarget(), wider);
    // Image rows run from the top, so row 0 is the single row above the boundary and rows 1 to 32
    // belong to the bottom quadrants. In the same way column 48 is the single one from the
    // right-hand side.
    EXPECT_EQ(wider.GetImage().At(0, 0), TOP_LEFT);
    EXPECT_EQ(wider.GetImage().At(48, 0), TOP_RIGHT);
    EXPECT_EQ(wider.GetImage().At(48, 32), BOTTOM_RIGHT);
    EXPECT_EQ(wider.GetImage().At(47, 32), BOTTOM_LEFT);
}

TEST_F(RenderTargetHelpers, ClearFillsOnlyTheGivenTargetAndGivesTheActiveOneBack) {
    engine::RenderTarget cleared({32, 16, 24});
    engine::RenderTarget other({8, 8, 0});
    // Blue beforehand, so a red clear that hits the wrong target shows.
    RenderTargetExtension::Clear(other, {0, 0, 1, 1});

    struct Case {
        const char* Name;
        engine::RenderTarget* Active;
    };

    const Case cases[] = {{"AnotherTargetActive", &other}, {"ScreenActive", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        engine::RenderTarget::SetActive(c.Active);
        RenderTargetExtension::Clear(cleared, {1, 0, 0, 1});
        EXPECT_EQ(engine::RenderTarget::GetActive(), c.Active);
        EXPECT_TRUE(AllPixelsAre(RenderTargetExtension::CreateTexture(cleared)->GetImage(),
                                 {255, 0, 0, 255}));
    }
    EXPECT_TRUE(
        AllPixelsAre(RenderTargetExtension::CreateTexture(other)->GetImage(), {0, 0, 255, 255}));
    // Read back after both rounds, so a clear that reached the screen in either of them would be
    // seen.
    const engine::Image screen = Renderer->CaptureScreen();
    EXPECT_EQ(screen.At(10, 10), TOP_LEFT); // the screen was not cleared either
}

TEST_F(RenderTargetHelpers, ClearWithoutAColourMakesTransparentBlack) {
    engine::RenderTarget target({16, 16, 0});
    // White first, so the second clear has something to wipe; a fresh target might hold zeros
    // anyway.
    RenderTargetExtension::Clear(target, {1, 1, 1, 1});
    RenderTargetExtension::Clear(target);
    EXPECT_TRUE(
        AllPixelsAre(RenderTargetExtension::CreateTexture(target)->GetImage(), {0, 0, 0, 0}));
}

// No GL needed: the target's GL objects are made at its first use.
TEST(RenderTargetUtil, ScreenSizedTargetKeepsTheSizeReadFirst) {
    const engine::ProcessStateGuard restore;
    engine::Screen::SetSize({1080, 1920});
    // An earlier test may have left a size cached; once that is dropped, the next call reads and
    // caches 1080 x 1920.
    velmora::ScreenUtil::ResetCachedSize();
    (void)velmora::ScreenUtil::Size();
    engine::Screen::SetSize({1920, 1080}); // the phone turned

    const std::unique_ptr<engine::RenderTarget> target =
        velmora::RenderTargetUtil::CreateScreenSize(engine::RenderTargetFormat::Rgba8);

    // Still the cached portrait size, not the 1920 x 1080 that the screen has by now.
    EXPECT_EQ(target->GetSize(), glm::ivec2(1080, 1920));
    EXPECT_EQ(target->GetDesc().DepthBits, 0);
    // The cache outlives the test, so it is emptied for whoever asks for the size next.
    velmora::ScreenUtil::ResetCachedSize();
}

} // namespace
