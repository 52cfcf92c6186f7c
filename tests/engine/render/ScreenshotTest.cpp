#include "engine/core/Files.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/InstancedDrawer.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneTransform.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "tests/TestFolder.h"
#include "tests/support/render/RenderTest.h"
#include "tests/support/render/SampleScenes.h"

namespace {

using testing_support::RenderTest;

// The board scene at the game's screen size with two grains, written to a PNG file and read back
// from it, as `--headless --screenshot` does.
class BoardScreenshotTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        engine::Screen::SetSize({540, 960});
        Board = testing_support::BuildBoardScene(*Scene);
        engine::SceneObject& grains = Scene->CreateObject("Grains");
        grains.AddComponent<engine::SceneTransform>();
        auto& drawer = grains.AddComponent<engine::InstancedDrawer>();
        drawer.Mesh = Board.GrainMesh;
        drawer.Material = Board.SandMaterials[0];
        drawer.Matrices.push_back(glm::translate(glm::mat4(1.0f), RED_GRAIN));
    }

    glm::ivec2 PixelOf(glm::vec3 world) const {
        const glm::vec3 screen =
            Board.Camera->GetComponent<engine::Camera>()->WorldToScreenPoint(world);
        return {static_cast<int>(screen.x), 960 - 1 - static_cast<int>(screen.y)};
    }

    static constexpr glm::vec3 RED_GRAIN{0.8f, game::GRAIN_HALF_EXTENT, -0.6f};
    testing_support::BoardScene Board;
};

TEST_F(BoardScreenshotTest, FileShowsPaperBoardAndAColouredGrain) {
    const testing_support::TestFolder folder;
    Renderer->RenderFrame();
    ASSERT_TRUE(engine::WritePng(folder / "shot.png", Renderer->CaptureScreen()));
    const auto bytes = engine::ReadFileBytes(folder / "shot.png");
    ASSERT_TRUE(bytes);
    const auto shot = engine::DecodeImage(*bytes);
    ASSERT_TRUE(shot) << shot.Error().Message;
    ASSERT_EQ(shot->Width, 540);
    ASSERT_EQ(shot->Height, 960);

    // The grain's centre: its red, shaded by the light, but clearly red.
    const glm::ivec2 grain = PixelOf(RED_GRAIN);
    const glm::u8vec4 red = shot->At(grain.x, grain.y);
    EXPECT_GT(red.r, 120);
    EXPECT_LT(red.g, red.r * 0.6);
    EXPECT_LT(red.b, red.r * 0.6);

    // Open paper: bright and warm (red at least blue), nothing like the grain.
    const glm::ivec2 paper = PixelOf({-1.0f, 0.0f, 1.0f});
    const glm::u8vec4 white = shot->At(paper.x, paper.y);
    EXPECT_GT(white.g, 190);
    EXPECT_GE(white.r, white.b);

    // The board's rim, between the paper's edge and the board's: darker than the paper, grey.
    const glm::ivec2 rim = PixelOf({0.0f, 0.0f, game::SHIPPED_PAPER_SIZE.y * 0.5f + 0.12f});
    const glm::u8vec4 grey = shot->At(rim.x, rim.y);
    EXPECT_LT(grey.g, white.g - 30);
    EXPECT_LT(std::abs(int(grey.r) - int(grey.b)), 30);
}

TEST_F(BoardScreenshotTest, GrainCastsAShadowOnThePaper) {
    // Lit from above and to the side: just beside the grain, away from the light, the paper is
    // darker than the same paper further away.
    Renderer->RenderFrame();
    const engine::Image shot = Renderer->CaptureScreen();
    const glm::vec3 away = -glm::normalize(Renderer->Lighting.KeyDirection);
    const glm::vec3 along = glm::normalize(glm::vec3(away.x, 0.0f, away.z));
    const glm::ivec2 shade =
        PixelOf({RED_GRAIN.x + along.x * 0.045f, 0.0f, RED_GRAIN.z + along.z * 0.045f});
    const glm::ivec2 open =
        PixelOf({RED_GRAIN.x + along.x * 0.4f, 0.0f, RED_GRAIN.z + along.z * 0.4f});
    EXPECT_LT(shot.At(shade.x, shade.y).g + 25, shot.At(open.x, open.y).g);
}

} // namespace
