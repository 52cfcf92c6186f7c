/*
 * Checks how text becomes glyph quads inside a rectangle, and how UTF-8 bytes become code points.
 * A fake font with round metrics makes every expected position computable by hand. The text tests
 * share one label: each changes its text, alignment or font and then reads the mesh, which has to
 * reflect the change at once. Decoding needs neither scene nor font, so it has a fixture of its
 * own.
 */
#include "engine/ui/UiText.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/ui/UiTestScene.h"

namespace {

using engine::TextAlignment;

// Pixel size 10: ascent 8, descent -2; every glyph advances 6 and fills (0, 0) to (5, 8), except
// the space, which only advances 3. Each glyph's atlas box starts at (its index / 10, 0).
class FakeFont final : public engine::IUiFont {
public:
    FakeFont() {
        const char32_t letters[] = {U'A', U'B', U'?', U'é'};
        for (int i = 0; i < 4; ++i) {
            const float u = static_cast<float>(i) / 10.0f;
            // Box minimum and maximum, atlas minimum and maximum, then the advance. The atlas
            // position differs for each glyph, so a test can tell from the texture coordinates
            // which glyph was drawn.
            _glyphs[letters[i]] = {{0, 0}, {5, 8}, {u, 0}, {u + 0.05f, 0.1f}, 6.0f};
        }
        // An empty box with an advance: it moves the pen but has nothing to draw.
        _glyphs[U' '] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, 3.0f};
    }

    float GetPixelSize() const override { return 10.0f; }

    float GetAscent() const override { return 8.0f; }

    float GetDescent() const override { return -2.0f; }

    float GetLineGap() const override { return 0.0f; }

    // Null tells the caller that the font lacks the glyph, which leads to the '?' fallback. The
    // pointers stay valid for the font's lifetime, as the map is filled only in the constructor.
    const engine::UiGlyph* FindGlyph(char32_t codePoint) const override {
        const auto it = _glyphs.find(codePoint);
        return it != _glyphs.end() ? &it->second : nullptr;
    }

    engine::UiTexture GetTexture() const override { return {7}; }

private:
    std::map<char32_t, engine::UiGlyph> _glyphs;
};

class TextTest : public testing_support::UiSceneTest {
protected:
    FakeFont _font;
    engine::Canvas& _canvas = MakeCanvas();
    // A 100 x 40 rect centred on its pivot: x from -50 to 50, y from -20 to 20.
    engine::UiText& _text =
        engine::CreateText(_scene, "label", _canvas.GetUiRect(),
                           engine::RectPlacement::At({0.5f, 0.5f}, {0.0f, 0.0f}, {100.0f, 40.0f}),
                           "AB", 20.0f, TextAlignment::UpperLeft);

    // The text gets only a pointer; the font stays a member of the fixture.
    void SetUp() override { _text.SetFont(&_font); }

    // The lower-left corner of glyph quad i.
    glm::vec2 QuadMin(size_t i) const {
        // Each quad has four vertices, lower left first. Going through GetMesh on every call picks
        // up changes made since the last one.
        return glm::vec2(_text.GetMesh().Vertices[i * 4].Position);
    }
};

// Size 20 on a 10 pixel font doubles all metrics. For MiddleCenter the 24 x 20 block spans x from
// -12 to 12 and y from -10 to 10; the baseline lies 16 below the top, at -6, and the glyph box
// starts on it.
struct AlignmentCase {
    const char* Name;
    TextAlignment Alignment;
    glm::vec2 FirstQuadMin; // "AB" at size 20: 24 wide, 20 high, first baseline 16 below the top
};

const AlignmentCase ALIGNMENTS[] = {
    {"UpperLeft", TextAlignment::UpperLeft, {-50, 4}},
    {"UpperCenter", TextAlignment::UpperCenter, {-12, 4}},
    {"MiddleLeft", TextAlignment::MiddleLeft, {-50, -6}},
    {"MiddleCenter", TextAlignment::MiddleCenter, {-12, -6}},
    {"LowerRight", TextAlignment::LowerRight, {26, -16}},
};

class TextAlignmentTable : public TextTest, public testing::WithParamInterface<AlignmentCase> {};

TEST_P(TextAlignmentTable, PlacesTheBlockInItsRect) {
    _text.SetAlignment(GetParam().Alignment);
    ASSERT_EQ(_text.GetMesh().Vertices.size(), 8u);
    EXPECT_EQ(QuadMin(0), GetParam().FirstQuadMin);
    EXPECT_EQ(QuadMin(1), GetParam().FirstQuadMin + glm::vec2(12.0f, 0.0f));
    // Vertex 7 is the upper-right corner of the second quad: an advance of 12 plus a glyph width
    // of 10, and a height of 16.
    EXPECT_EQ(glm::vec2(_text.GetMesh().Vertices[7].Position),
              GetParam().FirstQuadMin + glm::vec2(22.0f, 16.0f));
}

INSTANTIATE_TEST_SUITE_P(Table, TextAlignmentTable, testing::ValuesIn(ALIGNMENTS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

TEST_F(TextTest, LinesStackDownByTheLineHeight) {
    _text.SetText("A\nB");
    EXPECT_EQ(QuadMin(0), glm::vec2(-50, 4));
    // One line is ascent minus descent plus gap, (8 + 2 + 0) * 2 = 20, so the second baseline is
    // at 4 - 20 = -16.
    EXPECT_EQ(QuadMin(1), glm::vec2(-50, -16));
    EXPECT_EQ(_text.GetPreferredSize(), glm::vec2(12.0f, 40.0f));
}

TEST_F(TextTest, SpacesAdvanceWithoutAQuadAndUnknownGlyphsShowTheFallback) {
    _text.SetText("A Z");
    const engine::UiMesh& mesh = _text.GetMesh();
    // Three characters but two quads: the space adds none.
    ASSERT_EQ(mesh.Vertices.size(), 8u);
    // The doubled advances of 'A' and the space, 12 and 6, put the fallback glyph at x = -32.
    EXPECT_EQ(QuadMin(1), glm::vec2(-50.0f + 12.0f + 6.0f, 4.0f));
    EXPECT_FLOAT_EQ(mesh.Vertices[4].Uv0.x, 0.2f); // the '?' glyph's atlas box
}

TEST_F(TextTest, DrawsWithTheFontsAtlasAndNothingWithoutAFont) {
    EXPECT_EQ(_text.GetMainTexture(), engine::UiTexture{7});
    // Removing the font has to drop the mesh already built for it, not just change the texture.
    _text.SetFont(nullptr);
    EXPECT_TRUE(_text.GetMesh().Vertices.empty());
    EXPECT_EQ(_text.GetMainTexture(), engine::UiTexture::White());
}

// Bytes is read as a zero-terminated string, so a case can't contain a zero byte.
struct Utf8Case {
    const char* Name;
    const char* Bytes;
    std::u32string CodePoints;
};

// Each byte that can't be part of a valid sequence gives its own U+FFFD, and decoding resumes at
// the next byte. An overlong pair therefore yields two and an encoded surrogate three, while the
// 'z' after a stray continuation byte survives.
const Utf8Case UTF8_CASES[] = {
    {"AsciiAndMultiByte", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"a\u00E9\u20AC\U0001F600"},
    {"TruncatedSequence", "a\xC3", U"a\uFFFD"},
    {"OverlongSlash", "\xC0\xAF", U"\uFFFD\uFFFD"},
    {"Surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
    {"StrayContinuation", "\x80z", U"\uFFFDz"},
};

class DecodeUtf8Table : public testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8Table, GivesCodePointsAndReplacesMalformedBytes) {
    EXPECT_EQ(engine::DecodeUtf8(GetParam().Bytes), GetParam().CodePoints);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeUtf8Table, testing::ValuesIn(UTF8_CASES),
                         [](const auto& tested) { return std::string(tested.param.Name); });

} // namespace
