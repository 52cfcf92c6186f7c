#include "engine/render/FontAtlas.h"

#include "engine/core/Files.h"
#include "engine/render/CanvasDrawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/TestFolder.h"

namespace {

// The default face, read once for the whole suite.
class FontAtlasTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        auto face = engine::FontFace::Load(engine::CanvasDrawing::FindDefaultFontFile());
        ASSERT_TRUE(face) << face.Error().Message;
        Face = std::move(*face);
    }

    static void TearDownTestSuite() { Face.reset(); }

    static std::unique_ptr<engine::FontAtlas> Bake(float pixelSize) {
        auto atlas = engine::FontAtlas::Bake(*Face, pixelSize, {7});
        EXPECT_TRUE(atlas) << atlas.Error().Message;
        return atlas ? std::move(*atlas) : nullptr;
    }

    static float HeightOf(const engine::UiGlyph& glyph) {
        return glyph.QuadMax.y - glyph.QuadMin.y;
    }

    static inline std::unique_ptr<engine::FontFace> Face;
};

class FontAtlasSizes : public FontAtlasTest, public testing::WithParamInterface<float> {};

TEST_P(FontAtlasSizes, MetricsScaleWithTheEmSize) {
    const float size = GetParam();
    const std::unique_ptr<engine::FontAtlas> atlas = Bake(size);
    ASSERT_NE(atlas, nullptr);
    const engine::UiGlyph* h = atlas->FindGlyph(U'H');
    const engine::UiGlyph* x = atlas->FindGlyph(U'x');
    const engine::UiGlyph* p = atlas->FindGlyph(U'p');
    ASSERT_TRUE(h && x && p);
    // Capitals stand on the baseline, 0.73 em tall (a 32-pixel "H" is 23 pixels); the box may
    // carry up to a pixel of filter margin.
    EXPECT_NEAR(h->QuadMin.y, 0.0f, 1.0f);
    EXPECT_NEAR(HeightOf(*h), 0.729f * size, 1.0f);
    EXPECT_LT(HeightOf(*x), HeightOf(*h));
    EXPECT_LT(p->QuadMin.y, -0.15f * size); // the descender reaches below the baseline
    EXPECT_GT(atlas->GetAscent(), h->QuadMax.y - 1.0f);
    EXPECT_LT(atlas->GetDescent(), 0.0f);
    EXPECT_GT(h->Advance, 0.6f * size);
    EXPECT_LT(h->Advance, 1.0f * size);
}

INSTANTIATE_TEST_SUITE_P(Pixels, FontAtlasSizes, testing::Values(12.0f, 32.0f, 64.0f),
                         [](const auto& tested) { return std::to_string(int(tested.param)); });

TEST_F(FontAtlasTest, SpacesAdvanceAndDrawNothing) {
    const std::unique_ptr<engine::FontAtlas> atlas = Bake(32.0f);
    ASSERT_NE(atlas, nullptr);
    const engine::UiGlyph* space = atlas->FindGlyph(U' ');
    ASSERT_NE(space, nullptr);
    EXPECT_GT(space->Advance, 5.0f);
    EXPECT_EQ(space->QuadMin, space->QuadMax);
}

TEST_F(FontAtlasTest, KnowsAccentsAndPunctuationButNotEveryScript) {
    const std::unique_ptr<engine::FontAtlas> atlas = Bake(20.0f);
    ASSERT_NE(atlas, nullptr);
    for (const char32_t c : {U'é', U'Ü', U'ß', U'€', U'…', U'—', U'\uFFFD'}) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_NE(atlas->FindGlyph(c), nullptr);
    }
    EXPECT_EQ(atlas->FindGlyph(U'\u4E2D'), nullptr); // a CJK ideograph: not in the atlas
}

// The atlas's texels under a glyph's box are the glyph, the right way up: an "L" has ink at the
// top of its stem and along its foot, and none at its top right.
TEST_F(FontAtlasTest, GlyphBoxesPointAtTheirPixelsTheRightWayUp) {
    const std::unique_ptr<engine::FontAtlas> atlas = Bake(48.0f);
    ASSERT_NE(atlas, nullptr);
    const engine::UiGlyph* l = atlas->FindGlyph(U'L');
    ASSERT_NE(l, nullptr);
    const engine::Image& image = atlas->GetAtlasTexture()->GetImage();
    const auto coverage = [&](float u, float v) {
        // u, v: 0..1 across the glyph's box, v up; the image's rows go down.
        const glm::vec2 uv = l->UvMin + (l->UvMax - l->UvMin) * glm::vec2(u, v);
        const int x = static_cast<int>(uv.x * static_cast<float>(image.Width));
        const int y = static_cast<int>((1.0f - uv.y) * static_cast<float>(image.Height));
        return image.At(x, y).a;
    };
    EXPECT_GT(coverage(0.25f, 0.85f), 200);                   // the stem, near its top
    EXPECT_GT(coverage(0.85f, 0.12f), 200);                   // the foot, near its end
    EXPECT_LT(coverage(0.85f, 0.85f), 20);                    // the open top right
    EXPECT_EQ(image.At(0, 0), glm::u8vec4(255, 255, 255, 0)); // white ink, coverage in alpha
}

TEST_F(FontAtlasTest, LoadNamesTheFileThatIsNoFont) {
    const testing_support::TestFolder folder;
    const std::filesystem::path path = folder / "notes.ttf";
    ASSERT_TRUE(engine::WriteFile(path, "these are notes, not a font"));
    const auto face = engine::FontFace::Load(path);
    ASSERT_FALSE(face);
    EXPECT_EQ(face.Error().Message, path.string() + ": not a TrueType or OpenType font file");
    const auto missing = engine::FontFace::Load(folder / "missing.ttf");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Error().Message.find("missing.ttf"), std::string::npos);
}

} // namespace
