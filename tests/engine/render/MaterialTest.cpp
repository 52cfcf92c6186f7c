/*
 * Draws rows of instanced boxes and checks what follows from sharing a material: a colour change
 * shows on the boxes that use it, and rows with the same mesh and material are drawn as one batch.
 * The tests render again after each change they check, since captures and statistics describe the
 * last frame.
 */
#include "engine/render/Material.h"

#include "engine/render/Camera.h"
#include "engine/render/InstancedDrawer.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneTransform.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "tests/support/render/RenderTest.h"

namespace {

using testing_support::RenderTest;

// Two rows of boxes seen from above: the top row shares one material, the bottom row another.
class SharedMaterialTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        AddTopDownCamera(); // 4 units high, 6 wide on the 96x64 screen

        Box = std::make_shared<engine::Mesh>(engine::Mesh::CreateBox(glm::vec3(0.2f)));
        // Unlit, so the captured pixels equal the material's colour exactly; shading would change
        // them.
        Top = std::make_shared<engine::Material>(glm::vec4(1, 0, 0, 1), engine::Shading::Unlit);
        Bottom = std::make_shared<engine::Material>(glm::vec4(0, 1, 0, 1), engine::Shading::Unlit);
        AddRow(Box, Top, -1.0f);
        AddRow(Box, Bottom, 1.0f);
    }

    void AddRow(const std::shared_ptr<engine::Mesh>& mesh,
                const std::shared_ptr<engine::Material>& material, float z) {
        engine::SceneObject& row = Scene->CreateObject("Row");
        row.AddComponent<engine::SceneTransform>();
        auto& drawer = row.AddComponent<engine::InstancedDrawer>();
        drawer.Mesh = mesh;
        drawer.Material = material;
        for (const float x : X) {
            drawer.Matrices.push_back(glm::translate(glm::mat4(1.0f), {x, 0.0f, z}));
        }
    }

    // Where the box at (x, z) appears in the captured picture (top row first).
    static glm::ivec2 PixelOf(float x, float z) {
        // The view has 96 / 6 = 16 pixels per unit and its middle is pixel (48, 32), so the box at
        // (-2, -1) is read at (16, 16).
        return {48 + int(x * 16.0f), 32 + int(z * 16.0f)};
    }

    static constexpr float X[] = {-2.0f, -0.7f, 0.6f, 2.0f};
    std::shared_ptr<engine::Mesh> Box;
    std::shared_ptr<engine::Material> Top;
    std::shared_ptr<engine::Material> Bottom;
};

TEST_F(SharedMaterialTest, OneColourChangeRecoloursEveryInstanceInTheNextFrame) {
    Renderer->RenderFrame();
    engine::Image before = Renderer->CaptureScreen();
    // The top row's drawer holds this same material, so the drawer itself needs no change; the
    // bottom row, on another material, must stay green.
    Top->Color = {0, 0, 1, 1};
    Renderer->RenderFrame();
    engine::Image after = Renderer->CaptureScreen();
    for (const float x : X) {
        SCOPED_TRACE(testing::Message() << "box at x " << x);
        const glm::ivec2 top = PixelOf(x, -1.0f);
        const glm::ivec2 bottom = PixelOf(x, 1.0f);
        EXPECT_EQ(before.At(top.x, top.y), glm::u8vec4(255, 0, 0, 255));
        EXPECT_EQ(after.At(top.x, top.y), glm::u8vec4(0, 0, 255, 255));
        EXPECT_EQ(after.At(bottom.x, bottom.y), glm::u8vec4(0, 255, 0, 255));
    }
}

TEST_F(SharedMaterialTest, EachMeshAndMaterialPairIsOneInstancedBatch) {
    Renderer->RenderFrame();
    const engine::FrameStats& stats = Renderer->GetLastFrameStats();
    // One mesh with two materials makes two pairs, and two rows of four boxes make eight
    // instances.
    EXPECT_EQ(stats.Batches, 2);
    EXPECT_EQ(stats.Instances, 8);

    // A third row with the top row's mesh and material joins its batch; another mesh does not.
    AddRow(Box, Top, 0.0f);
    Renderer->RenderFrame();
    EXPECT_EQ(Renderer->GetLastFrameStats().Batches, 2);
    EXPECT_EQ(Renderer->GetLastFrameStats().Instances, 12);
    // Built like Box but a separate mesh object, so it cannot join: the pairs are now Box with
    // Top, Box with Bottom, and this mesh with Top.
    AddRow(std::make_shared<engine::Mesh>(engine::Mesh::CreateBox(glm::vec3(0.2f))), Top, 1.5f);
    Renderer->RenderFrame();
    EXPECT_EQ(Renderer->GetLastFrameStats().Batches, 3);
}

} // namespace
