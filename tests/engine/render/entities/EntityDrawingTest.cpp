/*
 * Draws a 6 by 4 grid of ECS entities and reads pixels back to check their places, colours and
 * batch counts. The fixture fills the world first and then creates the EntityDrawing over it. A
 * test renders, may change a component or a material and render again, and then captures the
 * screen. The entities' RenderMesh components point at Box, Red and Green in the fixture, so an
 * edit to a material needs no change to the world.
 */
#include "engine/render/entities/EntityDrawing.h"

#include "engine/ecs/World.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderMesh.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneTransform.h"
#include "engine/transforms/WorldMatrix.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "tests/support/render/RenderTest.h"

namespace {

using testing_support::RenderTest;

// Entities in a grid seen from above by an orthographic camera: columns alternate between a red
// and a green material, all with one box mesh.
class EntityDrawingTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        engine::Camera& view = AddTopDownCamera();
        // Both background colours are black, so a spot without an entity can be compared exactly
        // with (0, 0, 0, 255).
        Renderer->Lighting.BackgroundBottom = {0, 0, 0, 1};
        view.Background = {0, 0, 0, 1};
        for (int column = 0; column < COLUMNS; ++column) {
            for (int row = 0; row < ROWS; ++row) {
                const glm::vec3 at = PositionOf(column, row);
                Entities.push_back(
                    World.CreateEntity(engine::RenderMesh{&Box, column % 2 == 0 ? &Red : &Green},
                                       engine::WorldMatrix{glm::translate(glm::mat4(1.0f), at)}));
            }
        }
        Drawing = std::make_unique<engine::EntityDrawing>(*Renderer, World);
    }

    void TearDown() override {
        // The drawing was built on the renderer, so it goes before the base class tears down.
        Drawing.reset();
        RenderTest::TearDown();
    }

    static glm::vec3 PositionOf(int column, int row) {
        // Cells are one unit apart and centred on the origin: x runs from -2.5 to 2.5 and z from
        // -1.5 to 1.5.
        return {-2.5f + static_cast<float>(column), 0.0f, -1.5f + static_cast<float>(row)};
    }

    // The pixel (top row first) at the centre of the entity at column, row.
    static glm::ivec2 PixelOf(int column, int row) {
        const glm::vec3 at = PositionOf(column, row);
        // The world origin is at pixel (48, 32) and a unit is 16 pixels, with +z going down the
        // picture. Column 0, row 0 is at (-2.5, -1.5), so 48 - 40 and 32 - 24 give pixel (8, 8).
        return {48 + static_cast<int>(at.x * 16.0f), 32 + static_cast<int>(at.z * 16.0f)};
    }

    glm::u8vec4 Rendered(const engine::Image& shot, int column, int row) const {
        const glm::ivec2 pixel = PixelOf(column, row);
        return shot.At(pixel.x, pixel.y);
    }

    static constexpr int COLUMNS = 6;
    static constexpr int ROWS = 4;
    engine::Mesh Box = engine::Mesh::CreateBox(glm::vec3(0.2f));
    engine::Material Red{glm::vec4(1, 0, 0, 1), engine::Shading::Unlit};
    engine::Material Green{glm::vec4(0, 1, 0, 1), engine::Shading::Unlit};
    engine::World World;
    std::vector<engine::Entity> Entities;
    std::unique_ptr<engine::EntityDrawing> Drawing;
};

TEST_F(EntityDrawingTest, DrawsEveryEntityAtItsWorldMatrixInOneBatchPerMaterial) {
    Renderer->RenderFrame();
    const engine::Image shot = Renderer->CaptureScreen();
    for (int column = 0; column < COLUMNS; ++column) {
        for (int row = 0; row < ROWS; ++row) {
            SCOPED_TRACE(testing::Message() << "column " << column << " row " << row);
            const glm::u8vec4 expected =
                column % 2 == 0 ? glm::u8vec4(255, 0, 0, 255) : glm::u8vec4(0, 255, 0, 255);
            EXPECT_EQ(Rendered(shot, column, row), expected);
        }
    }
    EXPECT_EQ(Renderer->GetLastFrameStats().Batches, 2);
    EXPECT_EQ(Renderer->GetLastFrameStats().Instances, COLUMNS * ROWS);
}

TEST_F(EntityDrawingTest, MaterialColourChangeRecoloursAllItsEntitiesNextFrame) {
    Renderer->RenderFrame();
    Red.Color = {0, 0, 1, 1};
    Renderer->RenderFrame();
    const engine::Image shot = Renderer->CaptureScreen();
    for (int row = 0; row < ROWS; ++row) {
        EXPECT_EQ(Rendered(shot, 0, row), glm::u8vec4(0, 0, 255, 255));
        EXPECT_EQ(Rendered(shot, 4, row), glm::u8vec4(0, 0, 255, 255));
        EXPECT_EQ(Rendered(shot, 1, row), glm::u8vec4(0, 255, 0, 255));
    }
}

TEST_F(EntityDrawingTest, FollowsMovedDestroyedAndRematerialisedEntities) {
    Renderer->RenderFrame();
    // SetUp fills the list column by column, so an entity's index is column * ROWS + row.
    const engine::Entity moved = Entities[0];     // column 0, row 0
    const engine::Entity destroyed = Entities[1]; // column 0, row 1
    const engine::Entity switched = Entities[2];  // column 0, row 2
    // The origin lies between columns 2 and 3 and between rows 1 and 2, so no entity covered pixel
    // (48, 32) before this move.
    World.SetComponent(moved, engine::WorldMatrix{glm::translate(glm::mat4(1.0f), {0, 0, 0})});
    World.Destroy(destroyed);
    World.SetComponent(switched, engine::RenderMesh{&Box, &Green});
    Renderer->RenderFrame();
    const engine::Image shot = Renderer->CaptureScreen();
    EXPECT_EQ(shot.At(48, 32), glm::u8vec4(255, 0, 0, 255)); // where it moved to
    EXPECT_EQ(Rendered(shot, 0, 0), glm::u8vec4(0, 0, 0, 255));
    EXPECT_EQ(Rendered(shot, 0, 1), glm::u8vec4(0, 0, 0, 255));
    EXPECT_EQ(Rendered(shot, 0, 2), glm::u8vec4(0, 255, 0, 255));
    EXPECT_EQ(Renderer->GetLastFrameStats().Instances, COLUMNS * ROWS - 1);
}

} // namespace
