/*
 * Builds UI graphics on a canvas and checks the vertex, index and batch data made from them: draw
 * order, positions, colours, shared textures and what is skipped. The fixture holds one overlay
 * canvas at two pixels per unit, and Swatch adds quads of 10 x 10 units to a given parent. A quad
 * takes four vertices and six indices, and the expected counts and offsets rest on that.
 */
#include "engine/ui/CanvasDrawList.h"

#include "engine/ui/UiGroup.h"

#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include "tests/support/ui/UiTestScene.h"

namespace {

using engine::RectPlacement;

class CanvasDrawListTest : public testing_support::UiSceneTest {
protected:
    engine::Canvas& _canvas = MakeCanvas();

    engine::UiImage& Swatch(std::string name, engine::UiRect& parent, glm::vec2 offset,
                            glm::vec4 color) {
        return engine::CreateImage(_scene, std::move(name), parent,
                                   RectPlacement::At({0.0f, 0.0f}, offset, {10.0f, 10.0f}), color);
    }

    // Counts in quads: graphic 2 starts at vertex 8. This holds while the graphics in the list are
    // plain four-vertex quads.
    static glm::u8vec4 FirstColor(const engine::CanvasDrawList& list, size_t graphic) {
        return list.Vertices[graphic * 4].Color;
    }
};

TEST_F(CanvasDrawListTest, GraphicsComeInHierarchyOrderInScreenPixels) {
    engine::UiImage& a = Swatch("A", _canvas.GetUiRect(), {100, 100}, {1, 0, 0, 1});
    // Made before B yet expected after it, because the list follows the hierarchy and not the
    // order of creation.
    Swatch("C", _canvas.GetUiRect(), {300, 100}, {0, 0, 1, 1});
    Swatch("B", a.GetUiRect(), {2, 3}, {0, 1, 0, 1}); // a child draws right after its parent
    const std::vector<engine::CanvasDrawList> lists = engine::BuildCanvasDrawLists();
    ASSERT_EQ(lists.size(), 1u);
    const engine::CanvasDrawList& list = lists[0];
    ASSERT_EQ(list.Vertices.size(), 12u);
    EXPECT_EQ(FirstColor(list, 0), glm::u8vec4(255, 0, 0, 255));
    EXPECT_EQ(FirstColor(list, 1), glm::u8vec4(0, 255, 0, 255));
    EXPECT_EQ(FirstColor(list, 2), glm::u8vec4(0, 0, 255, 255));
    // A's pivot, its lower-left corner, at (100, 100) canvas units of two pixels each; B's 2 and
    // 3 units from A's.
    EXPECT_EQ(glm::vec2(list.Vertices[0].Position), glm::vec2(200.0f, 200.0f));
    EXPECT_EQ(glm::vec2(list.Vertices[4].Position), glm::vec2(204.0f, 206.0f));
    // Indices count from the start of the whole vertex list: the first six make A's two triangles,
    // so the seventh opens B's quad at vertex 4.
    EXPECT_EQ(list.Indices[6], 4u);
    const glm::vec4 clip = list.ViewProjection * glm::vec4(1080.0f, 1920.0f, 0.0f, 1.0f);
    EXPECT_NEAR(clip.x / clip.w, 1.0f, 1e-5f);
    EXPECT_NEAR(clip.y / clip.w, 1.0f, 1e-5f);
}

TEST_F(CanvasDrawListTest, ColoursCarryTintAndGroupAlpha) {
    engine::UiRect& panel =
        engine::CreateUiObject(_scene, "Panel", _canvas.GetUiRect(), RectPlacement::Fill());
    panel.GetSceneObject().AddComponent<engine::UiGroup>().Alpha = 0.5f;
    engine::UiImage& swatch = Swatch("S", panel, {50, 50}, {1.0f, 0.5f, 0.0f, 1.0f});
    // Zero duration applies the tint at once. Red becomes 1 * 0.5 = 0.5, stored as 128; green 0.5
    // * 0.5 = 0.25, stored as 64; alpha is 1 * 1 * 0.5 with the group's share, stored as 128.
    swatch.CrossFadeColor({0.5f, 0.5f, 0.5f, 1.0f}, 0.0f, true);
    const engine::CanvasDrawList list = engine::BuildDrawList(_canvas);
    ASSERT_EQ(list.Vertices.size(), 4u);
    EXPECT_EQ(FirstColor(list, 0), glm::u8vec4(128, 64, 0, 128));
}

TEST_F(CanvasDrawListTest, NeighboursWithOneTextureShareABatch) {
    Swatch("Plain", _canvas.GetUiRect(), {10, 10}, glm::vec4(1.0f));
    Swatch("Picture1", _canvas.GetUiRect(), {30, 10}, glm::vec4(1.0f)).SetTexture({5});
    Swatch("Picture2", _canvas.GetUiRect(), {50, 10}, glm::vec4(1.0f)).SetTexture({5});
    Swatch("Plain2", _canvas.GetUiRect(), {70, 10}, glm::vec4(1.0f));
    const engine::CanvasDrawList list = engine::BuildDrawList(_canvas);
    // Plain and Plain2 share the white texture but aren't neighbours, so they stay in separate
    // batches and the draw order is kept. The pictures' 12 indices follow Plain's 6, which puts
    // Plain2 at 18.
    ASSERT_EQ(list.Batches.size(), 3u);
    EXPECT_EQ(list.Batches[0].Texture, engine::UiTexture::White());
    EXPECT_EQ(list.Batches[1].Texture, engine::UiTexture{5});
    EXPECT_EQ(list.Batches[1].FirstIndex, 6u);
    EXPECT_EQ(list.Batches[1].IndexCount, 12u);
    EXPECT_EQ(list.Batches[2].FirstIndex, 18u);
}

TEST_F(CanvasDrawListTest, WhatCannotBeSeenIsLeftOut) {
    Swatch("Inactive", _canvas.GetUiRect(), {10, 10}, glm::vec4(1.0f))
        .GetSceneObject()
        .SetActive(false);
    // The image's own colour stays opaque; the zero alpha of the tint alone has to drop it.
    Swatch("Clear", _canvas.GetUiRect(), {30, 10}, {1.0f, 1.0f, 1.0f, 1.0f})
        .CrossFadeColor({1.0f, 1.0f, 1.0f, 0.0f}, 0.0f, true);
    Swatch("Disabled", _canvas.GetUiRect(), {50, 10}, glm::vec4(1.0f)).SetEnabled(false);
    EXPECT_TRUE(engine::BuildDrawList(_canvas).Vertices.empty());
}

TEST_F(CanvasDrawListTest, CameraCanvasDrawsThroughItsCamera) {
    engine::Canvas& canvas = MakeCanvas({.RenderMode = engine::CanvasRenderMode::ScreenCamera});
    auto& camera = _scene.CreateObject("camera").AddComponent<testing_support::TestCamera>();
    camera.Projection = testing_support::PerspectiveCamera(glm::vec2(SCREEN));
    canvas.SetCamera(&camera);
    canvas.PlaneDistance = 5.0f;
    Swatch("S", canvas.GetUiRect(), {100, 100}, glm::vec4(1.0f));
    // Lays out the canvas now that its camera and plane distance are set, before vertices are read
    // from it.
    engine::UpdateCanvases();
    const engine::CanvasDrawList list = engine::BuildDrawList(canvas);
    ASSERT_EQ(list.Vertices.size(), 4u);
    const glm::vec4 clip = list.ViewProjection * glm::vec4(list.Vertices[0].Position, 1.0f);
    // Maps -1..1 to pixels, with 540 and 960 as half the screen's width and height; 100 units at
    // two pixels each give 200.
    EXPECT_NEAR((clip.x / clip.w + 1.0f) * 540.0f, 200.0f, 0.05f); // (100, 100) units on screen
    EXPECT_NEAR((clip.y / clip.w + 1.0f) * 960.0f, 200.0f, 0.05f);
    EXPECT_NEAR(list.Vertices[0].Normal.z, 1.0f, 1e-5f); // facing the camera
}

} // namespace
