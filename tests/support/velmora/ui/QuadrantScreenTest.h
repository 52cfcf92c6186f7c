#pragma once

#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/GlContext.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/SceneTransform.h"
#include "velmora/ui/ScreenUtil.h"

#include <gtest/gtest.h>

#include <memory>

namespace testing_support {

/// An offscreen GL context and a renderer whose last frame shows a picture of four coloured
/// quadrants filling a 96 x 64 screen, so a copy that is flipped, shifted or cropped shows. Skips
/// the test where no GL context can be had.
class QuadrantScreenTest : public testing::Test {
protected:
    static constexpr glm::u8vec4 TOP_LEFT{255, 0, 0, 255};
    static constexpr glm::u8vec4 TOP_RIGHT{0, 255, 0, 255};
    static constexpr glm::u8vec4 BOTTOM_LEFT{0, 0, 255, 255};
    static constexpr glm::u8vec4 BOTTOM_RIGHT{255, 255, 255, 255};
    static constexpr glm::ivec2 SCREEN{96, 64};

    void SetUp() override {
        engine::SceneRegistry::Get().CloseAll();
        engine::Screen::SetSize(SCREEN);
        velmora::ScreenUtil::ResetCachedSize();
        auto context = engine::OffscreenContext::Create();
        if (!context) {
            GTEST_SKIP() << "no offscreen GL context: " << context.Error().Message;
        }
        Context = std::move(*context);
        auto renderer = engine::Renderer::Create();
        ASSERT_TRUE(renderer) << renderer.Error().Message;
        Renderer = std::move(*renderer);
        Scene = &engine::SceneRegistry::Get().OpenEmpty("quadrant-screen");
        BuildPicture();
        Renderer->RenderFrame();
    }

    void TearDown() override {
        engine::RenderTarget::SetActive(nullptr);
        engine::ProcessStateGuard::Reset(); // while the renderer and its context are still there
        Renderer.reset();
        Context.reset();
        velmora::ScreenUtil::ResetCachedSize();
    }

    std::unique_ptr<engine::OffscreenContext> Context;
    std::unique_ptr<engine::Renderer> Renderer;
    engine::Scene* Scene = nullptr;

private:
    void BuildPicture() {
        engine::Image quadrants = engine::Image::Filled(2, 2, {0, 0, 0, 0});
        quadrants.Set(0, 0, TOP_LEFT);
        quadrants.Set(1, 0, TOP_RIGHT);
        quadrants.Set(0, 1, BOTTOM_LEFT);
        quadrants.Set(1, 1, BOTTOM_RIGHT);
        auto texture = std::make_shared<engine::Texture>(0, 0);
        texture->SetImage(quadrants);
        texture->Filter = engine::TextureFilter::Nearest;

        engine::SceneObject& camera = Scene->CreateObject("Camera");
        camera.AddComponent<engine::SceneTransform>().LocalPosition = {0, 0, 5};
        auto& view = camera.AddComponent<engine::Camera>();
        view.Projection = engine::Projection::Orthographic;
        view.OrthographicSize = 1.0f; // 2 units high; the 96 x 64 screen is then 3 units wide
        engine::SceneObject& picture = Scene->CreateObject("Picture");
        picture.AddComponent<engine::SceneTransform>().LocalScale = {1.5f * 100.0f, 100.0f, 1};
        auto& drawer = picture.AddComponent<engine::SpriteDrawer>();
        drawer.Sprite = std::make_shared<engine::Sprite>(engine::Sprite::FromTexture(texture));
    }
};

/// True when every pixel of the image has the colour.
inline bool AllPixelsAre(const engine::Image& image, glm::u8vec4 color) {
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            if (image.At(x, y) != color) {
                return false;
            }
        }
    }
    return true;
}

} // namespace testing_support
