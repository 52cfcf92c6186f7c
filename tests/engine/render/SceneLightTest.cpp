#include "engine/render/SceneLight.h"

#include "engine/render/InstancedDrawer.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneTransform.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "tests/support/render/RenderTest.h"

namespace {

using testing_support::RenderTest;

// A white box seen face-on by the top-down camera, then the box and the camera turned together a
// quarter turn about x, as the finished picture stands up in front of its camera.
class SceneLightTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        Camera = &AddTopDownCamera().GetSceneObject();
        engine::SceneObject& box = Scene->CreateObject("Box");
        Box = &box.AddComponent<engine::SceneTransform>();
        auto& drawer = box.AddComponent<engine::InstancedDrawer>();
        drawer.Mesh = std::make_shared<engine::Mesh>(engine::Mesh::CreateBox(glm::vec3(1.5f)));
        drawer.Material = std::make_shared<engine::Material>(glm::vec4(1.0f));
        drawer.Matrices.push_back(glm::mat4(1.0f));
    }

    // The colour of the face the camera sees, at the middle of the picture.
    glm::u8vec4 SeenFace() {
        Renderer->RenderFrame();
        return Renderer->CaptureScreen().At(48, 32);
    }

    // Turns the box, and the camera with it, so the camera still sees the same face head-on.
    void TurnBoxAndCamera(glm::quat turn) {
        auto& camera = *Camera->GetComponent<engine::SceneTransform>();
        camera.LocalPosition = turn * camera.LocalPosition;
        camera.LocalRotation = turn * camera.LocalRotation;
        Box->LocalRotation = turn;
    }

    engine::SceneObject* Camera = nullptr;
    engine::SceneTransform* Box = nullptr;
};

TEST_F(SceneLightTest, RigThatTurnsWithTheSubjectLightsItAlike) {
    const glm::quat upright = glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0));
    const glm::u8vec4 flat = SeenFace();
    TurnBoxAndCamera(upright);
    const glm::u8vec4 unlit = SeenFace();
    engine::SceneObject& light = Scene->CreateObject("Light");
    light.AddComponent<engine::SceneTransform>().LocalRotation = upright;
    light.AddComponent<engine::SceneLight>();
    const glm::u8vec4 turned = SeenFace();
    for (int channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_LT(unlit[channel] + 20, flat[channel]); // a face turned away from the sky is dim
        EXPECT_NEAR(turned[channel], flat[channel], 1);
    }
    // Without the rig, the renderer's own light again.
    light.SetActive(false);
    EXPECT_EQ(SeenFace(), unlit);
}

} // namespace
