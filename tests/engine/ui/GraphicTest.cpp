/*
 * Checks when a graphic rebuilds its mesh, what geometry and colour it emits, and how its tint
 * fades over frame time. The fixture hangs one 200 x 100 rectangle under a canvas, and the scene
 * tests add a graphic or image component to it themselves. Meshes are pulled through GetMesh,
 * whereas fades advance only when RunFrame runs, so the fade tests step frames by hand. The last
 * test covers the float to byte colour conversion that the vertex colours rely on.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/FrameDemand.h"
#include "engine/ui/UiImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/ui/UiTestScene.h"

namespace {

// Counts its mesh builds.
class CountingGraphic final : public engine::Graphic {
public:
    // Mutable because the counted override is const.
    mutable int Builds = 0;

protected:
    // Forwards to the base after counting, so the mesh is built as for a plain graphic and only
    // the number of builds is observed.
    void OnPopulateMesh(engine::UiMesh& mesh) const override {
        ++Builds;
        Graphic::OnPopulateMesh(mesh);
    }
};

// Member order matters here: _rect is created under _canvas, so _canvas has to be initialised
// first.
class GraphicTest : public testing_support::UiSceneTest {
protected:
    engine::Canvas& _canvas = MakeCanvas();
    engine::UiRect& _rect = engine::CreateUiObject(
        _scene, "graphic", _canvas.GetUiRect(),
        engine::RectPlacement::At({0.5f, 0.5f}, {0.0f, 0.0f}, {200.0f, 100.0f}));
};

TEST_F(GraphicTest, MeshIsRebuiltOnlyWhenSomethingItShowsChanged) {
    auto& graphic = _rect.GetSceneObject().AddComponent<CountingGraphic>();
    graphic.GetMesh();
    graphic.GetMesh();
    EXPECT_EQ(graphic.Builds, 1);
    graphic.SetColor(glm::vec4(1.0f)); // the same colour
    graphic.GetMesh();
    EXPECT_EQ(graphic.Builds, 1);
    graphic.SetColor({1.0f, 0.0f, 0.0f, 1.0f});
    graphic.GetMesh();
    EXPECT_EQ(graphic.Builds, 2);
    // The size is assigned on the rectangle without telling the graphic, so GetMesh itself has to
    // notice that the local rectangle differs from the one it last built for.
    _rect.SizeDelta = {201.0f, 100.0f};
    graphic.GetMesh();
    EXPECT_EQ(graphic.Builds, 3);
    _rect.AnchoredPosition = {40.0f, 0.0f}; // moving keeps the local rectangle
    graphic.GetMesh();
    EXPECT_EQ(graphic.Builds, 3);
    graphic.SetVerticesDirty();
    graphic.GetMesh();
    EXPECT_EQ(graphic.Builds, 4);
}

TEST_F(GraphicTest, PlainGraphicIsOneCounterClockwiseQuadOverItsRect) {
    auto& image = _rect.GetSceneObject().AddComponent<engine::UiImage>();
    image.SetColor({1.0f, 0.5f, 0.0f, 1.0f});
    const engine::UiMesh& mesh = image.GetMesh();
    ASSERT_EQ(mesh.Vertices.size(), 4u);
    ASSERT_EQ(mesh.Indices.size(), 6u);
    // Lower left, lower right, upper left, upper right, in local units around the centred pivot:
    // half of 200 x 100 gives 100 and 50.
    const glm::vec2 positions[] = {{-100, -50}, {100, -50}, {-100, 50}, {100, 50}};
    const glm::vec2 uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(glm::vec2(mesh.Vertices[i].Position), positions[i]);
        EXPECT_EQ(mesh.Vertices[i].Uv0, uvs[i]);
        // The green channel pins the rounding: 0.5 * 255 = 127.5, which has to become 128 and not
        // 127.
        EXPECT_EQ(mesh.Vertices[i].Color, glm::u8vec4(255, 128, 0, 255));
    }
    // The z part of the cross product is positive for a counter-clockwise turn with y up. A
    // triangle (-100, -50), (100, -50), (100, 50) gives 200 * 100 - 0 * 200 = 20000; swapping two
    // of its indices would flip the sign.
    for (size_t t = 0; t < 6; t += 3) {
        const glm::vec2 a(mesh.Vertices[mesh.Indices[t]].Position);
        const glm::vec2 b(mesh.Vertices[mesh.Indices[t + 1]].Position);
        const glm::vec2 c(mesh.Vertices[mesh.Indices[t + 2]].Position);
        const glm::vec2 ab = b - a;
        const glm::vec2 ac = c - a;
        EXPECT_GT(ab.x * ac.y - ab.y * ac.x, 0.0f) << "triangle " << t / 3;
    }
}

TEST_F(GraphicTest, ImageWithoutTextureDrawsWithTheWhiteOne) {
    auto& image = _rect.GetSceneObject().AddComponent<engine::UiImage>();
    EXPECT_EQ(image.GetMainTexture(), engine::UiTexture::White());
    image.SetTexture({42});
    EXPECT_EQ(image.GetMainTexture(), engine::UiTexture{42});
    // Assigning an empty handle has to bring the white texture back, not leave 42 in place.
    image.SetTexture({});
    EXPECT_EQ(image.GetMainTexture(), engine::UiTexture::White());
}

// Every case starts from a tint of all ones. Half way to the target, red is 1 + (0.2 - 1) * 0.5 =
// 0.6 and alpha is 0.5.
struct FadeCase {
    const char* Name;
    float Duration;
    bool UseAlpha;
    int Frames; // of 0.02 s
    glm::vec4 Tint;
};

// Stands before FADE_CASES because that table copies it while it is being initialised.
const glm::vec4 FADE_TARGET{0.2f, 0.4f, 0.6f, 0.0f};

const FadeCase FADE_CASES[] = {
    {"ZeroDurationAppliesAtOnce", 0.0f, true, 0, FADE_TARGET},
    {"HalfTheDurationIsHalfWay", 0.2f, true, 5, {0.6f, 0.7f, 0.8f, 0.5f}},
    {"EndsExactlyOnTheTarget", 0.2f, true, 15, FADE_TARGET},
    {"WithoutAlphaKeepsTheAlpha", 0.2f, false, 15, {0.2f, 0.4f, 0.6f, 1.0f}},
};

class GraphicCrossFade : public GraphicTest, public testing::WithParamInterface<FadeCase> {};

TEST_P(GraphicCrossFade, TintMovesLinearlyInFrameTime) {
    const FadeCase& c = GetParam();
    auto& image = _rect.GetSceneObject().AddComponent<engine::UiImage>();
    image.CrossFadeColor(FADE_TARGET, c.Duration, c.UseAlpha);
    // With zero frames the loop is skipped, so a zero duration has to take effect inside
    // CrossFadeColor itself. Fifteen frames are 0.3 s, past the 0.2 s duration, and show that the
    // tint stops at the target instead of overshooting.
    for (int i = 0; i < c.Frames; ++i) {
        RunFrame(0.02f);
    }
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_NEAR(image.GetTint()[channel], c.Tint[channel], 1e-4f) << "channel " << channel;
    }
    EXPECT_EQ(image.GetColor(), glm::vec4(1.0f)); // the tint is separate from the colour
}

INSTANTIATE_TEST_SUITE_P(Table, GraphicCrossFade, testing::ValuesIn(FADE_CASES),
                         [](const auto& tested) { return std::string(tested.param.Name); });

// A window sleeps when nothing asks for a frame: a fade asks for each frame it still has to move.
TEST_F(GraphicTest, FadeAsksForFramesUntilItEnds) {
    auto& image = _rect.GetSceneObject().AddComponent<engine::UiImage>();
    RunFrame(0.02f);
    // Discards requests left over from setting up the scene, so that the loop sees only those of
    // the fade.
    engine::FrameDemand::Take();
    image.CrossFadeColor(FADE_TARGET, 0.125f, true);
    for (int frame = 0; frame < 8; ++frame) {
        SCOPED_TRACE(frame);
        // 1/32 s is exact in binary, so four frames add up to exactly 0.125 s and rounding can't
        // push the end into a fifth frame.
        RunFrame(0.03125f);
        EXPECT_EQ(engine::FrameDemand::Take(), frame < 3); // the fourth frame ends it
    }
}

TEST(ToColor32, RoundsClampsAndTurnsNanToZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(engine::ToColor32({0.0f, 0.5f, 1.0f, 1.2f}), glm::u8vec4(0, 128, 255, 255));
    // 0.999 * 255 = 254.7 and 0.002 * 255 = 0.51 both round up. NaN needs its own rule because it
    // fails every ordered comparison, and converting it to an integer is undefined in C++.
    EXPECT_EQ(engine::ToColor32({-0.1f, nan, 0.999f, 0.002f}), glm::u8vec4(0, 0, 255, 1));
}

} // namespace
