/*
 * Renders UI canvases offscreen over a scene of one flat colour and checks the captured pixels:
 * placement, group alpha, texture lookup and text ink. Open sets everything up in a fixed order:
 * screen size, GL context, renderer, CanvasDrawing, then the scene with its camera and backdrop. A
 * test makes a canvas, adds elements to it, calls Render and reads the capture through Pixel. The
 * text tests take the same path at two screen sizes, with the canvas units unchanged, so that
 * placement and sharpness can be compared across scales.
 */
#include "engine/render/ui/CanvasDrawing.h"

#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/GlContext.h"
#include "engine/render/MeshDrawer.h"
#include "engine/render/ui/CanvasCameraAdapter.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/SceneTransform.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiGroup.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using engine::RectPlacement;

constexpr glm::vec4 BACKDROP{0.1f, 0.3f, 0.6f, 1.0f};
constexpr glm::vec4 RED{1.0f, 0.0f, 0.0f, 1.0f};

// A renderer with the UI pass over a scene that fills the view with one unlit colour, seen by an
// orthographic camera a few units away (so anything the depth test kept would hide the UI).
class CanvasDrawingTest : public testing::Test {
protected:
    void SetUp() override { Open({160, 96}); }

    // Takes the screen size so that a derived fixture can choose its own. The skip and the
    // assertions return from this method alone, so SetUp must do nothing after calling it;
    // googletest then leaves out the test body.
    void Open(glm::ivec2 screen) {
        engine::Screen::SetSize(screen);
        engine::Screen::SetSafeAreaInsets({});
        auto context = engine::OffscreenContext::Create();
        if (!context) {
            GTEST_SKIP() << "no GL here: " << context.Error().Message;
        }
        Context = std::move(*context);
        auto renderer = engine::Renderer::Create();
        ASSERT_TRUE(renderer) << renderer.Error().Message;
        Renderer = std::move(*renderer);
        auto drawing = engine::CanvasDrawing::Create(*Renderer);
        ASSERT_TRUE(drawing) << drawing.Error().Message;
        Drawing = std::move(*drawing);
        Scene = &engine::SceneRegistry::Get().OpenEmpty("canvas-drawing-test");
        CameraObject = &Scene->CreateObject("Camera");
        auto& transform = CameraObject->AddComponent<engine::SceneTransform>();
        transform.LocalPosition = {0.0f, 0.0f, 5.0f};
        auto& camera = CameraObject->AddComponent<engine::Camera>();
        camera.Projection = engine::Projection::Orthographic;
        engine::SceneObject& backdrop = Scene->CreateObject("Backdrop");
        backdrop.AddComponent<engine::SceneTransform>();
        backdrop.AddComponent<engine::MeshDrawer>(
            std::make_shared<engine::Mesh>(engine::Mesh::CreateBox({20.0f, 20.0f, 0.1f})),
            std::make_shared<engine::Material>(BACKDROP, engine::Shading::Unlit));
    }

    // A canvas whose units are screen pixels times the scale.
    engine::Canvas&
    MakeCanvas(engine::CanvasRenderMode mode = engine::CanvasRenderMode::ScreenOverlay,
               float scale = 1.0f) {
        engine::CanvasOptions options;
        options.RenderMode = mode;
        // At scale 2 the screen is 320 by 192 and the reference resolution 160 by 96, so one
        // canvas unit covers two pixels each way.
        options.ReferenceResolution = glm::vec2(engine::Screen::GetSize()) / scale;
        return engine::CreateCanvas(*Scene, "Canvas", options);
    }

    // A rect placed by its lower-left corner, in canvas units from the canvas's lower-left.
    static RectPlacement Box(glm::vec2 lowerLeft, glm::vec2 size) {
        return RectPlacement::At({0.0f, 0.0f}, lowerLeft, size);
    }

    void Render() {
        Renderer->RenderFrame();
        Shot = Renderer->CaptureScreen();
    }

    // The captured pixel at (x, y) counted from the lower-left, as the UI counts.
    glm::ivec3 Pixel(int x, int y) const { return glm::ivec3(Shot.At(x, Shot.Height - 1 - y)); }

    static glm::ivec3 Expected(glm::vec4 color) {
        // The added half makes the conversion to int round instead of cut off: a channel of 0.1
        // gives 25.5, then 26.
        return glm::ivec3(glm::vec3(color) * 255.0f + 0.5f);
    }

    static void ExpectNear(glm::ivec3 actual, glm::ivec3 expected, int tolerance = 2) {
        EXPECT_LE(glm::abs(actual.x - expected.x), tolerance) << "red " << actual.x;
        EXPECT_LE(glm::abs(actual.y - expected.y), tolerance) << "green " << actual.y;
        EXPECT_LE(glm::abs(actual.z - expected.z), tolerance) << "blue " << actual.z;
    }

    // Members are destroyed in reverse order, so the drawing goes before the renderer it was made
    // from, and the renderer before its GL context. Keep these three in this order.
    std::unique_ptr<engine::OffscreenContext> Context;
    std::unique_ptr<engine::Renderer> Renderer;
    std::unique_ptr<engine::CanvasDrawing> Drawing;
    engine::Scene* Scene = nullptr;
    engine::SceneObject* CameraObject = nullptr;
    engine::Image Shot;

private:
    engine::ProcessStateGuard _processState;
};

// Name becomes part of the test's name, so it must be unique in the table and made of letters and
// digits.
struct ModeCase {
    const char* Name;
    engine::CanvasRenderMode Mode;
};

class CanvasDrawingModes : public CanvasDrawingTest,
                           public testing::WithParamInterface<ModeCase> {};

TEST_P(CanvasDrawingModes, ImageCoversItsPixelsOverTheScene) {
    engine::Canvas& canvas = MakeCanvas(GetParam().Mode);
    if (GetParam().Mode != engine::CanvasRenderMode::ScreenOverlay) {
        canvas.SetCamera(&CameraObject->AddComponent<engine::CanvasCameraAdapter>());
    }
    engine::CreateImage(*Scene, "Red", canvas.GetUiRect(), Box({20, 10}, {30, 20}), RED);
    Render();
    // The image covers x from 20 up to 50 and y from 10 up to 30. The points inside stay a pixel
    // clear of the border and those outside at least one, so the test does not depend on how the
    // edge itself is filtered.
    for (const glm::ivec2 inside : {glm::ivec2(21, 11), glm::ivec2(48, 28), glm::ivec2(35, 20)}) {
        SCOPED_TRACE(testing::Message() << "inside at " << inside.x << "," << inside.y);
        ExpectNear(Pixel(inside.x, inside.y), Expected(RED));
    }
    for (const glm::ivec2 outside :
         {glm::ivec2(18, 20), glm::ivec2(52, 20), glm::ivec2(35, 8), glm::ivec2(35, 32)}) {
        SCOPED_TRACE(testing::Message() << "outside at " << outside.x << "," << outside.y);
        ExpectNear(Pixel(outside.x, outside.y), Expected(BACKDROP));
    }
}

const ModeCase MODES[] = {
    {"Overlay", engine::CanvasRenderMode::ScreenOverlay},
    {"ThroughTheCamera", engine::CanvasRenderMode::ScreenCamera},
};

INSTANTIATE_TEST_SUITE_P(Table, CanvasDrawingModes, testing::ValuesIn(MODES),
                         [](const auto& tested) { return std::string(tested.param.Name); });

TEST_F(CanvasDrawingTest, GroupAlphaOfAHalfBlendsHalfway) {
    engine::Canvas& canvas = MakeCanvas();
    engine::UiRect& faded =
        engine::CreateUiObject(*Scene, "Faded", canvas.GetUiRect(), RectPlacement::Fill());
    faded.GetSceneObject().AddComponent<engine::UiGroup>().Alpha = 0.5f;
    engine::CreateImage(*Scene, "Red", faded, Box({20, 10}, {30, 20}), RED);
    Render();
    // Halfway between red and the backdrop is (0.55, 0.15, 0.3), or about (140, 38, 77). The alpha
    // is set on the parent, so this also shows that it reaches the child image. The wider
    // tolerance leaves room for rounding in the blend.
    ExpectNear(Pixel(35, 20), Expected((RED + BACKDROP) * 0.5f), 3);
}

TEST_F(CanvasDrawingTest, TexturesResolveByIdAndUnknownIdsDrawWhite) {
    engine::Canvas& canvas = MakeCanvas();
    auto green = std::make_shared<engine::Texture>(0, 0);
    green->SetImage(engine::Image::Filled(2, 2, {0, 255, 0, 255}));
    // The tint is white, so the texture's own green reaches the screen unchanged.
    engine::CreateImage(*Scene, "Green", canvas.GetUiRect(), Box({10, 10}, {30, 20}),
                        glm::vec4(1.0f))
        .SetTexture(Drawing->AddTexture(green));
    // Drawn later, over the right third of the green one.
    const glm::vec4 magenta{1.0f, 0.0f, 1.0f, 1.0f};
    // An unknown id draws as white times the tint, which is plain magenta. The boxes span x 10 to
    // 40 and 30 to 60, so the pixel at 35 checks the overlap and the one at 55 a spot that only
    // this image covers.
    engine::CreateImage(*Scene, "Unknown", canvas.GetUiRect(), Box({30, 10}, {30, 20}), magenta)
        .SetTexture({123456});
    Render();
    ExpectNear(Pixel(20, 20), {0, 255, 0});
    ExpectNear(Pixel(35, 20), Expected(magenta));
    ExpectNear(Pixel(55, 20), Expected(magenta));
}

TEST_F(CanvasDrawingTest, NothingIsDrawnOnceTheDrawingIsGone) {
    engine::Canvas& canvas = MakeCanvas();
    engine::UiText& text =
        engine::CreateText(*Scene, "Label", canvas.GetUiRect(), Box({10, 10}, {100, 40}), "Hi",
                           32.0f, engine::TextAlignment::MiddleCenter);
    engine::CreateImage(*Scene, "Red", canvas.GetUiRect(), Box({20, 10}, {30, 20}), RED);
    Render();
    // Text must have a font at this point, or the null check after the reset would prove nothing.
    ASSERT_NE(text.GetFont(), nullptr);
    Drawing.reset();
    EXPECT_EQ(text.GetFont(), nullptr); // no pointer into the freed fonts is left behind
    Render();
    ExpectNear(Pixel(35, 20), Expected(BACKDROP));
}

// Black text on a white panel at a canvas scale: where the ink lands, and how sharp it is.
class CanvasTextDrawing : public CanvasDrawingTest, public testing::WithParamInterface<float> {
protected:
    // Runs at 160 by 96 for scale 1 and 320 by 192 for scale 2, the same canvas area at twice the
    // pixels.
    void SetUp() override { Open(glm::ivec2(glm::vec2(160, 96) * GetParam())); }

    struct Ink {
        int Outside = 0; // dark pixels outside the text's rect
        int Inside = 0;
        int Rows = 0;      // rows with a dark pixel: the height of the ink
        int Darkest = 255; // the darkest channel maximum found
    };

    Ink MeasureInk(glm::ivec2 rectMin, glm::ivec2 rectMax) const {
        Ink ink;
        for (int y = 0; y < Shot.Height; ++y) {
            bool rowHasInk = false;
            for (int x = 0; x < Shot.Width; ++x) {
                const glm::ivec3 pixel = Pixel(x, y);
                // The brightest channel decides, so a pixel counts as ink only when red, green and
                // blue are all below 128. With black on white that means the text covers about
                // half of the pixel or more.
                const int brightest = std::max({pixel.x, pixel.y, pixel.z});
                if (brightest >= 128) {
                    continue;
                }
                // The rect is half open: at scale 1 it takes in columns 30 to 129 and rows 28 to
                // 67.
                const bool inside =
                    x >= rectMin.x && x < rectMax.x && y >= rectMin.y && y < rectMax.y;
                // The conditional yields the counter itself, not a copy, so the increment changes
                // the field in ink.
                ++(inside ? ink.Inside : ink.Outside);
                ink.Darkest = std::min(ink.Darkest, brightest);
                rowHasInk = true;
            }
            ink.Rows += rowHasInk ? 1 : 0;
        }
        return ink;
    }
};

TEST_P(CanvasTextDrawing, InkStaysInsideTheRectAtTheCapitalsHeight) {
    const float scale = GetParam();
    engine::Canvas& canvas = MakeCanvas(engine::CanvasRenderMode::ScreenOverlay, scale);
    engine::CreateImage(*Scene, "Panel", canvas.GetUiRect(), RectPlacement::Fill(),
                        glm::vec4(1.0f));
    engine::UiText& text =
        engine::CreateText(*Scene, "Label", canvas.GetUiRect(), Box({30, 28}, {100, 40}), "HEH",
                           32.0f, engine::TextAlignment::MiddleCenter);
    text.SetColor({0.0f, 0.0f, 0.0f, 1.0f});
    Render();

    ASSERT_NE(text.GetFont(), nullptr);
    // At scale 2 this asks for a 64 pixel font. One baked at 32 and stretched would still land in
    // the right place but with soft stems.
    EXPECT_FLOAT_EQ(text.GetFont()->GetPixelSize(), 32.0f * scale); // baked for the screen
    const Ink ink =
        MeasureInk(glm::ivec2(glm::vec2(30, 28) * scale), glm::ivec2(glm::vec2(130, 68) * scale));
    EXPECT_EQ(ink.Outside, 0);
    // Ink is an area, so the bound grows with the square of the scale: 150 pixels at scale 1 and
    // 600 at scale 2.
    EXPECT_GT(ink.Inside, 150 * scale * scale); // three bold capitals' worth
    // Height grows with the scale itself, to about 23 rows and then 47. The tolerance stays at 1.5
    // rows, since rounding to whole pixels costs the same at either size.
    EXPECT_NEAR(ink.Rows, 23.3f * scale, 1.5f); // capitals are 0.73 of the font size
    EXPECT_LT(ink.Darkest, 40);                 // stems reach full ink: not blurred
}

INSTANTIATE_TEST_SUITE_P(Scales, CanvasTextDrawing, testing::Values(1.0f, 2.0f),
                         [](const auto& tested) {
                             // The cast to int drops the decimals, because a point is not allowed
                             // in a test name; the names come out as Times1 and Times2.
                             return "Times" + std::to_string(int(tested.param));
                         });

} // namespace
