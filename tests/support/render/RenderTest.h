#pragma once

#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/GlContext.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/SceneTransform.h"

#include <gtest/gtest.h>

#include <memory>

namespace testing_support {

/// A test with an offscreen GL context and a renderer, and an empty scene to build into; closes
/// the scenes and puts the screen back (before the renderer and context go) afterwards.
class RenderTest : public testing::Test {
protected:
    void SetUp() override {
        engine::Screen::SetSize({96, 64});
        auto context = engine::OffscreenContext::Create();
        ASSERT_TRUE(context) << context.Error().Message;
        Context = std::move(*context);
        auto renderer = engine::Renderer::Create();
        ASSERT_TRUE(renderer) << renderer.Error().Message;
        Renderer = std::move(*renderer);
        Scene = &engine::SceneRegistry::Get().OpenEmpty("render-test");
    }

    // An orthographic main camera ten units up, looking straight down at the origin: 16 pixels
    // per unit on the 96x64 screen, +x to the right, +z down the picture.
    engine::Camera& AddTopDownCamera() {
        engine::SceneObject& camera = Scene->CreateObject("Camera");
        auto& transform = camera.AddComponent<engine::SceneTransform>();
        transform.LocalPosition = {0, 10, 0};
        transform.LookAt({0, 0, 0});
        auto& view = camera.AddComponent<engine::Camera>();
        view.Projection = engine::Projection::Orthographic;
        view.OrthographicSize = 2.0f;
        return view;
    }

    std::unique_ptr<engine::OffscreenContext> Context;
    std::unique_ptr<engine::Renderer> Renderer;
    engine::Scene* Scene = nullptr;

private:
    engine::ProcessStateGuard _processState;
};

} // namespace testing_support
