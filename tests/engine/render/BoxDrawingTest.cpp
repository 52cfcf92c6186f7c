#include "engine/render/Camera.h"
#include "engine/render/InstancedDrawer.h"
#include "engine/render/MeshDrawer.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneTransform.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/support/render/RenderTest.h"

namespace {

using testing_support::RenderTest;

// Boxes, drawn as one point each, under an orthographic camera looking straight down (16 pixels
// per unit on the 96x64 screen, +x to the right, +z down the picture) over a black background,
// lit by the key light alone: a face's grey is its facing to the light.
class BoxDrawingTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        engine::Camera& view = AddTopDownCamera();
        view.Background = {0, 0, 0, 1};
        engine::Lighting& light = Renderer->Lighting;
        light.BackgroundBottom = {0, 0, 0, 1};
        light.SkyAmbient = light.GroundAmbient = glm::vec3(0.0f);
        light.KeyColor = glm::vec3(1.0f);
        light.ShadowMapSize = 0;
    }

    // One instanced drawer of the box mesh with the material, at these matrices.
    void AddBoxes(std::shared_ptr<engine::Material> material, std::vector<glm::mat4> matrices) {
        engine::SceneObject& object = Scene->CreateObject("Boxes");
        object.AddComponent<engine::SceneTransform>();
        auto& drawer = object.AddComponent<engine::InstancedDrawer>();
        drawer.Mesh = Box;
        drawer.Material = std::move(material);
        drawer.Matrices = std::move(matrices);
    }

    static glm::ivec2 PixelOf(float x, float z) {
        return {static_cast<int>(std::floor(48.0f + x * 16.0f)),
                static_cast<int>(std::floor(32.0f + z * 16.0f))};
    }

    static int GreyAt(const engine::Image& shot, float x, float z) {
        const glm::ivec2 pixel = PixelOf(x, z);
        return shot.At(pixel.x, pixel.y).g;
    }

    std::shared_ptr<engine::Mesh> Box =
        std::make_shared<engine::Mesh>(engine::Mesh::CreateBox(glm::vec3(0.5f)));
};

struct Turn {
    const char* Name;
    glm::quat Rotation;
    glm::vec3 TowardsLight;
};

const Turn TURNS[] = {
    {"Upright", glm::quat(1, 0, 0, 0), {0.0f, 1.0f, 0.0f}},
    {"TippedTowardsTheViewer",
     glm::angleAxis(glm::radians(45.0f), glm::vec3(1, 0, 0)),
     {0.0f, 0.8f, 0.6f}},
    {"CornerUp",
     glm::angleAxis(glm::radians(35.26f), glm::vec3(1, 0, 0))
         * glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)),
     {0.3f, 0.9f, 0.3f}},
    {"TurnedAndTippedSideways",
     glm::angleAxis(glm::radians(-30.0f), glm::vec3(0, 0, 1))
         * glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 1, 0)),
     {-0.6f, 0.7f, -0.2f}},
};

class BoxFaces : public BoxDrawingTest, public testing::WithParamInterface<Turn> {};

TEST_P(BoxFaces, EachFaceTurnedUpShowsItsOwnLightWhereItLies) {
    const Turn& c = GetParam();
    Renderer->Lighting.KeyDirection = c.TowardsLight;
    AddBoxes(std::make_shared<engine::Material>(glm::vec4(1.0f)), {glm::mat4_cast(c.Rotation)});
    Renderer->RenderFrame();
    const engine::Image shot = Renderer->CaptureScreen();
    const glm::vec3 light = glm::normalize(c.TowardsLight);
    int seen = 0;
    for (int axis = 0; axis < 3; ++axis) {
        for (const float side : {-1.0f, 1.0f}) {
            glm::vec3 local(0.0f);
            local[axis] = side;
            const glm::vec3 normal = c.Rotation * local;
            if (normal.y < 0.3f) {
                continue; // turned away, or seen too nearly edge on to have a centre pixel
            }
            // The face's centre, seen from straight above.
            const glm::vec3 centre = normal * 0.5f;
            SCOPED_TRACE(testing::Message()
                         << "face normal " << normal.x << " " << normal.y << " " << normal.z);
            const int expected =
                static_cast<int>(std::lround(255.0f * std::max(glm::dot(normal, light), 0.0f)));
            EXPECT_NEAR(GreyAt(shot, centre.x, centre.z), expected, 6);
            ++seen;
        }
    }
    EXPECT_GE(seen, 1);
    // Well outside the box's reach: the background.
    EXPECT_EQ(GreyAt(shot, 1.4f, 1.4f), 0);
    EXPECT_EQ(GreyAt(shot, -1.4f, -1.4f), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, BoxFaces, testing::ValuesIn(TURNS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

const int SAMPLINGS[] = {4, 1};

class BoxEdges : public BoxDrawingTest, public testing::WithParamInterface<int> {};

TEST_P(BoxEdges, AreSmoothedByTheirCoverageWithOrWithoutMultisampling) {
    Renderer->Samples = GetParam();
    // Seen from above, a box turned about the vertical is a white square with slanted edges.
    auto white = std::make_shared<engine::Material>(glm::vec4(1.0f), engine::Shading::Unlit);
    AddBoxes(white, {glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::vec3(0, 1, 0))});
    Renderer->RenderFrame();
    const engine::Image shot = Renderer->CaptureScreen();
    int between = 0;
    double covered = 0.0;
    for (int y = 0; y < shot.Height; ++y) {
        for (int x = 0; x < shot.Width; ++x) {
            const int grey = shot.At(x, y).g;
            between += grey > 8 && grey < 247 ? 1 : 0;
            covered += grey / 255.0;
        }
    }
    // The square is 16 pixels a side: its edges' pixels take their share of its 256 pixels.
    EXPECT_NEAR(covered, 256.0, 12.0);
    EXPECT_GT(between, 30);
    EXPECT_EQ(shot.At(48, 32), glm::u8vec4(255, 255, 255, 255)); // the frame stays opaque
    EXPECT_EQ(shot.At(60, 38).a, 255);                           // at the edges too
}

INSTANTIATE_TEST_SUITE_P(Table, BoxEdges, testing::ValuesIn(SAMPLINGS), [](const auto& tested) {
    return "Samples" + std::to_string(tested.param);
});

class BoxEdgesOverBoxes : public BoxDrawingTest, public testing::WithParamInterface<bool> {};

TEST_P(BoxEdgesOverBoxes, BlendWithTheBoxBehindThemNotTheBackground) {
    Renderer->Samples = 1;
    // A green box lying on the ground (pixels 40 to 55 across and 24 to 39 down) and a red box
    // above it, turned so its slanted edges cross the green one; two materials, in either order.
    auto green = std::make_shared<engine::Material>(glm::vec4(0, 1, 0, 1), engine::Shading::Unlit);
    auto red = std::make_shared<engine::Material>(glm::vec4(1, 0, 0, 1), engine::Shading::Unlit);
    const glm::mat4 above = glm::rotate(glm::translate(glm::mat4(1.0f), {0.5f, 1.5f, 0.0f}),
                                        glm::radians(30.0f), glm::vec3(0, 1, 0));
    if (GetParam()) {
        AddBoxes(red, {above});
        AddBoxes(green, {glm::mat4(1.0f)});
    } else {
        AddBoxes(green, {glm::mat4(1.0f)});
        AddBoxes(red, {above});
    }
    Renderer->RenderFrame();
    const engine::Image shot = Renderer->CaptureScreen();
    // Over the green box, each pixel is red by the red box's coverage and green by the rest: none
    // of the black background it hides, and the red edges still smoothed.
    int between = 0;
    for (int y = 25; y < 39; ++y) {
        for (int x = 41; x < 55; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << " " << y);
            const glm::u8vec4 pixel = shot.At(x, y);
            ASSERT_NEAR(pixel.r + pixel.g, 255, 6);
            between += pixel.r > 8 && pixel.r < 247 ? 1 : 0;
        }
    }
    EXPECT_GT(between, 6);
}

INSTANTIATE_TEST_SUITE_P(Table, BoxEdgesOverBoxes, testing::Bool(), [](const auto& tested) {
    return std::string(tested.param ? "UpperCreatedFirst" : "LowerCreatedFirst");
});

TEST_F(BoxDrawingTest, BoxInAPlatesShadowGetsNoKeyLight) {
    // Light from the upper left: the plate floating at x in [-0.5, 0.5] shades the ground from
    // x = 0.5 to 1.5; the box at x = 1 lies there, the one at x = -2 in the open.
    Renderer->Lighting.KeyDirection = {-1.0f, 1.0f, 0.0f};
    Renderer->Lighting.ShadowMapSize = 512;
    engine::SceneObject& plate = Scene->CreateObject("Plate");
    plate.AddComponent<engine::SceneTransform>().LocalPosition = {0.0f, 1.0f, 0.0f};
    plate.AddComponent<engine::MeshDrawer>(
        std::make_shared<engine::Mesh>(engine::Mesh::CreateBox({0.5f, 0.05f, 1.0f})),
        std::make_shared<engine::Material>(glm::vec4(0.2f, 0.2f, 0.2f, 1.0f)));
    Box = std::make_shared<engine::Mesh>(engine::Mesh::CreateBox(glm::vec3(0.2f)));
    AddBoxes(std::make_shared<engine::Material>(glm::vec4(1.0f)),
             {glm::translate(glm::mat4(1.0f), {1.0f, 0.2f, 0.0f}),
              glm::translate(glm::mat4(1.0f), {-2.0f, 0.2f, 0.0f})});
    Renderer->RenderFrame();
    const engine::Image shot = Renderer->CaptureScreen();
    const int open = GreyAt(shot, -2.0f, 0.0f);
    EXPECT_NEAR(open, 180, 6); // the top face, at 45 degrees to the light
    EXPECT_LT(GreyAt(shot, 1.0f, 0.0f), 20);
}

} // namespace

// Enough boxes for the renderer to draw their batch in parts: a green layer over the whole picture
// and a red one above its left half, nearer the camera, so the red boxes come last.
TEST_F(BoxDrawingTest, ALongBatchKeepsItsFarFirstOrderAndEveryBox) {
    Renderer->Samples = 1;
    Renderer->EarlyFlushes = true;
    auto green = std::make_shared<engine::Material>(glm::vec4(0, 1, 0, 1), engine::Shading::Unlit);
    auto red = std::make_shared<engine::Material>(glm::vec4(1, 0, 0, 1), engine::Shading::Unlit);
    auto layer = [](float left, float right, float height) {
        std::vector<glm::mat4> matrices;
        for (int row = 0; row < 60; ++row) {
            for (int column = 0; column < 100; ++column) {
                // Each a little higher than the one before: no two share a depth.
                const float up = 1e-3f * static_cast<float>(matrices.size());
                const glm::vec3 at(left + (right - left) * (column + 0.5f) / 100.0f, height + up,
                                   -2.0f + 4.0f * (row + 0.5f) / 60.0f);
                matrices.push_back(
                    glm::scale(glm::translate(glm::mat4(1.0f), at), glm::vec3(0.4f)));
            }
        }
        return matrices;
    };
    AddBoxes(red, layer(-3.0f, 0.0f, -1.9f)); // created first, drawn last
    AddBoxes(green, layer(-3.0f, 3.0f, -8.0f));
    Renderer->RenderFrame();
    const engine::Image shot = Renderer->CaptureScreen();
    for (int y = 2; y < 62; ++y) {
        for (const int x : {4, 24, 44}) {
            ASSERT_EQ(shot.At(x, y), glm::u8vec4(255, 0, 0, 255)) << "pixel " << x << " " << y;
        }
        for (const int x : {52, 72, 92}) {
            ASSERT_EQ(shot.At(x, y), glm::u8vec4(0, 255, 0, 255)) << "pixel " << x << " " << y;
        }
    }
}

// The warm-up draws its own things into the screen target and takes them away again: the next
// frame is the scene's alone, pixel for pixel and draw for draw.
TEST_F(BoxDrawingTest, WarmUpLeavesTheNextFrameAsItWouldHaveBeen) {
    AddBoxes(std::make_shared<engine::Material>(glm::vec4(1.0f)),
             {glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, 0.0f, 0.5f)),
              glm::translate(glm::mat4(1.0f), glm::vec3(1.5f, 0.0f, -0.5f))});
    Renderer->RenderFrame();
    const engine::Image before = Renderer->CaptureScreen();
    const engine::FrameStats drawnBefore = Renderer->GetLastFrameStats();
    Renderer->WarmUp();
    Renderer->RenderFrame();
    EXPECT_EQ(Renderer->CaptureScreen().Pixels, before.Pixels);
    EXPECT_EQ(Renderer->GetLastFrameStats().DrawCalls, drawnBefore.DrawCalls);
    EXPECT_EQ(Renderer->GetLastFrameStats().Instances, drawnBefore.Instances);
}
