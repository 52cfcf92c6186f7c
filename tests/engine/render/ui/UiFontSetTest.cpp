/*
 * Checks which baked font size a UiFontSet gives to the texts of a canvas, and what happens to
 * those fonts as scales change, the set fills up or the set is destroyed. The fixture opens an
 * empty scene on a fixed screen and builds the set from the default face. A case then makes
 * canvases and texts and calls Assign, which updates the canvases and hands the root ones to the
 * set. The outcome is read back from the texts through SizeOf, and from the texture registry that
 * holds the atlases.
 */
#include "engine/render/ui/UiFontSet.h"

#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/ui/CanvasCameraAdapter.h"
#include "engine/render/ui/CanvasDrawing.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/SceneTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiText.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using engine::RectPlacement;

// A font of another kind, which the set must leave alone.
class OtherFont final : public engine::IUiFont {
public:
    float GetPixelSize() const override { return 10.0f; }

    float GetAscent() const override { return 8.0f; }

    float GetDescent() const override { return -2.0f; }

    float GetLineGap() const override { return 0.0f; }

    const engine::UiGlyph* FindGlyph(char32_t) const override { return nullptr; }

    engine::UiTexture GetTexture() const override { return {99}; }
};

// A 1080 x 1920 screen and the default face's font set; no GL is needed to bake.
class UiFontSetTest : public testing::Test {
protected:
    // A face that fails to load is recorded as a failure but leaves _fonts null, because a
    // constructor cannot stop the case. That is why the cases begin by asserting that _fonts is
    // not null.
    UiFontSetTest() {
        engine::ProcessStateGuard::Reset();
        engine::Screen::SetSize({1080, 1920});
        _scene = &engine::SceneRegistry::Get().OpenEmpty("font-set-test");
        auto face = engine::FontFace::Load(engine::CanvasDrawing::FindDefaultFontFile());
        EXPECT_TRUE(face) << face.Error().Message;
        if (face) {
            _fonts = std::make_unique<engine::UiFontSet>(std::move(*face), _textures);
        }
    }

    // The set goes first, while the texts it gave fonts to still stand, because its destruction
    // takes those fonts away from them. Only then is the process state reset.
    ~UiFontSetTest() override {
        _fonts.reset();
        engine::ProcessStateGuard::Reset();
    }

    // A canvas laid out for 540 x 960: two pixels per unit on this screen.
    engine::Canvas&
    MakeCanvas(engine::CanvasRenderMode mode = engine::CanvasRenderMode::ScreenOverlay) {
        engine::CanvasOptions options;
        options.RenderMode = mode;
        return engine::CreateCanvas(*_scene, "Canvas", options);
    }

    engine::UiText& MakeText(engine::UiRect& parent, float fontSize) {
        return engine::CreateText(*_scene, "Text", parent,
                                  RectPlacement::At({0.5f, 0.5f}, {}, {200, 60}), "Text", fontSize,
                                  engine::TextAlignment::MiddleCenter);
    }

    // The canvases are updated first so that the set measures against current layouts and scales.
    // A case that changes a LocalScale has to call this again before it looks at the fonts.
    void Assign() {
        engine::UpdateCanvases();
        _fonts->AssignFonts(engine::Canvas::GetRootCanvases());
    }

    // An empty result means the text has no font, which keeps that outcome apart from a font of an
    // unexpected size.
    static std::optional<float> SizeOf(const engine::UiText& text) {
        if (text.GetFont() == nullptr) {
            return std::nullopt;
        }
        return text.GetFont()->GetPixelSize();
    }

    engine::Scene* _scene = nullptr;
    engine::UiTextureRegistry _textures;
    // Declared after _textures, which the set refers to, so that members going in reverse order
    // also end the set before its registry.
    std::unique_ptr<engine::UiFontSet> _fonts;
};

struct SizeCase {
    const char* Name;
    // In canvas units, of which each covers two screen pixels when the parent's scale is 1.
    float FontSize;
    float ParentScale; // of a rect between the canvas and the text
    float Expected;    // the pixel size of the font given
};

class UiFontSetSizes : public UiFontSetTest, public testing::WithParamInterface<SizeCase> {};

// The size wanted is the font size times two pixels per unit times the parent's scale, rounded to
// whole pixels and then held within the set's limits. So 13.3 gives 26.6 and a font of 27, 20
// under a halved parent gives 20, and 200 would need 400 but gets the maximum.
TEST_P(UiFontSetSizes, TextsGetTheFontOfTheSizeTheyAreSeenAt) {
    ASSERT_NE(_fonts, nullptr);
    const SizeCase& c = GetParam();
    engine::Canvas& canvas = MakeCanvas();
    engine::UiRect& parent =
        engine::CreateUiObject(*_scene, "Parent", canvas.GetUiRect(), RectPlacement::Fill());
    parent.LocalScale = glm::vec3(c.ParentScale);
    engine::UiText& text = MakeText(parent, c.FontSize);
    Assign();
    ASSERT_TRUE(SizeOf(text));
    EXPECT_FLOAT_EQ(*SizeOf(text), c.Expected);
    EXPECT_NE(_textures.Find(text.GetFont()->GetTexture()), nullptr); // its atlas can be drawn
}

const SizeCase SIZES[] = {
    {"TwoPixelsPerUnit", 20.0f, 1.0f, 40.0f},
    {"ParentHalvesIt", 20.0f, 0.5f, 20.0f},
    {"RoundedToWholePixels", 13.3f, 1.0f, 27.0f},
    {"HugeIsCapped", 200.0f, 1.0f, engine::UiFontSet::MAX_PIXEL_SIZE},
    {"TinyIsRaised", 1.0f, 1.0f, engine::UiFontSet::MIN_PIXEL_SIZE},
};

// The Name of each case becomes part of the test's name, so it has to be unique and made of
// letters and digits without spaces.
INSTANTIATE_TEST_SUITE_P(Table, UiFontSetSizes, testing::ValuesIn(SIZES),
                         [](const auto& tested) { return std::string(tested.param.Name); });

// Both texts ask for 20 units. The first canvas has a camera to measure through and comes out near
// the overlay's 40 pixels, with one pixel allowed either way. The world canvas is never given a
// camera, so no size can be worked out and its text stays without a font.
TEST_F(UiFontSetTest, CameraCanvasTextsFollowTheCameraAndWorldOnesWithoutOneGetNone) {
    ASSERT_NE(_fonts, nullptr);
    engine::SceneObject& cameraObject = _scene->CreateObject("Camera");
    cameraObject.AddComponent<engine::SceneTransform>().LocalPosition = {0.0f, 2.0f, 8.0f};
    cameraObject.AddComponent<engine::Camera>();
    engine::Canvas& seen = MakeCanvas(engine::CanvasRenderMode::ScreenCamera);
    seen.SetCamera(&cameraObject.AddComponent<engine::CanvasCameraAdapter>());
    engine::UiText& onCamera = MakeText(seen.GetUiRect(), 20.0f);
    engine::Canvas& unseen = MakeCanvas(engine::CanvasRenderMode::World);
    engine::UiText& inWorld = MakeText(unseen.GetUiRect(), 20.0f);
    Assign();
    ASSERT_TRUE(SizeOf(onCamera));
    EXPECT_NEAR(*SizeOf(onCamera), 40.0f, 1.0f); // the camera's plane fills the screen
    EXPECT_FALSE(SizeOf(inWorld));
}

TEST_F(UiFontSetTest, FontsChangeWithTheScaleButNotForASlightOneOrAnotherKindOfFont) {
    ASSERT_NE(_fonts, nullptr);
    engine::Canvas& canvas = MakeCanvas();
    engine::UiRect& parent =
        engine::CreateUiObject(*_scene, "Parent", canvas.GetUiRect(), RectPlacement::Fill());
    engine::UiText& text = MakeText(parent, 20.0f);
    const OtherFont other;
    engine::UiText& ownFont = MakeText(parent, 20.0f);
    ownFont.SetFont(&other);
    Assign();
    EXPECT_EQ(SizeOf(text), 40.0f);
    // The text now wants 20 * 2 * 0.95 = 38 pixels, which is close enough to 40 to keep the font
    // it has.
    parent.LocalScale = glm::vec3(0.95f); // a pressed button
    Assign();
    EXPECT_EQ(SizeOf(text), 40.0f);
    // Half the scale wants 20 pixels, too far from 40 for the old font to stay.
    parent.LocalScale = glm::vec3(0.5f);
    Assign();
    EXPECT_EQ(SizeOf(text), 20.0f);
    EXPECT_EQ(ownFont.GetFont(), &other);
}

// The loop bakes 10, 11, 12 and so on until the set holds MAX_FONTS sizes. From then on a request
// is served by the closest of these: 100 gets the largest one and 14.6 gets 15. The count at the
// end shows that neither request added a font.
TEST_F(UiFontSetTest, OnceFullTheNearestBakedSizeServes) {
    ASSERT_NE(_fonts, nullptr);
    for (size_t i = 0; i < engine::UiFontSet::MAX_FONTS; ++i) {
        ASSERT_NE(_fonts->GetFont(10.0f + static_cast<float>(i)), nullptr);
    }
    const engine::FontAtlas* large = _fonts->GetFont(100.0f);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->GetPixelSize(), 10.0f + static_cast<float>(engine::UiFontSet::MAX_FONTS - 1));
    EXPECT_EQ(_fonts->GetFont(14.6f)->GetPixelSize(), 15.0f);
    EXPECT_EQ(_fonts->GetFontCount(), engine::UiFontSet::MAX_FONTS);
}

TEST_F(UiFontSetTest, TextsAreLeftWithoutAFontWhenTheSetGoes) {
    ASSERT_NE(_fonts, nullptr);
    engine::Canvas& canvas = MakeCanvas();
    engine::UiText& text = MakeText(canvas.GetUiRect(), 20.0f);
    const OtherFont other;
    engine::UiText& ownFont = MakeText(canvas.GetUiRect(), 20.0f);
    ownFont.SetFont(&other);
    Assign();
    ASSERT_NE(text.GetFont(), nullptr);
    // The handle is copied now because the font it comes from goes away with the set, and the
    // registry is asked about it afterwards.
    const engine::UiTexture atlas = text.GetFont()->GetTexture();
    _fonts.reset();
    EXPECT_EQ(text.GetFont(), nullptr);
    // The set clears only fonts of its own, so a font given by hand stays where it was.
    EXPECT_EQ(ownFont.GetFont(), &other);
    EXPECT_EQ(_textures.Find(atlas), nullptr);
}

} // namespace
