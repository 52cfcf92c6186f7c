/*
 * Checks the component that scales a sprite drawer to an orthographic camera's view. The fixture
 * makes drawer and camera, a test adds the fitter with pointers to both, and a frame has to run
 * before the scale on the drawer's transform can be read. The result depends on the screen size
 * kept by ScreenUtil, the picture's size and the camera's OrthographicSize.
 */
#include "velmora/ui/SpriteRenderFitCamera.h"

#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/render/Texture.h"
#include "engine/scene/SceneTransform.h"
#include "velmora/ui/TextureExtension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tests/velmora/ui/VelmoraUiTest.h"

namespace {

using velmora::SpriteRenderFitCamera;

// A 1080 x 1920 picture (a phone screenshot) on a sprite drawer, and a camera looking at it.
class SpriteFit : public testing_support::VelmoraUiTest {
protected:
    SpriteFit() {
        engine::SceneObject& picture = _scene.CreateObject("Picture");
        _drawer = &picture.AddComponent<engine::SpriteDrawer>();
        _drawer->Sprite = std::make_shared<engine::Sprite>(
            velmora::TextureExtension::CreateSprite(std::make_shared<engine::Texture>(1080, 1920)));
        engine::SceneObject& eye = _scene.CreateObject("Camera");
        _camera = &eye.AddComponent<engine::Camera>();
        _camera->Projection = engine::Projection::Orthographic;
        _camera->OrthographicSize = 5.0f;
    }

    /// Adds the fitter on a screen of this size and runs one frame.
    void FitOnScreen(glm::ivec2 screen) {
        engine::Screen::SetSize(screen);
        // The fitter reads the kept size, so an earlier one has to be dropped for this screen to
        // count.
        velmora::ScreenUtil::ResetCachedSize();
        _scene.CreateObject("Fit").AddComponent<SpriteRenderFitCamera>(_drawer, _camera);
        RunFrame();
    }

    glm::vec3 Scale() const {
        return engine::RequireTransform(_drawer->GetSceneObject()).LocalScale;
    }

    engine::SpriteDrawer* _drawer = nullptr;
    engine::Camera* _camera = nullptr;
};

struct FitCase {
    const char* Name;
    glm::ivec2 Screen;
    float Scale;
};

// gtest finds this overload through the type's namespace and prints the row's name instead of the
// struct's raw bytes.
void PrintTo(const FitCase& c, std::ostream* out) {
    *out << c.Name;
}

const FitCase FIT_CASES[] = {
    // As tall as the picture is: fits the height, 1920 / (5 + 5) * 0.01.
    {"SameAspectFitsTheHeight", {1080, 1920}, 1.92f},
    // Wider than the picture: fits the width, 1080 / (5 * 0.75 * 2) * 0.01.
    {"WiderScreenFitsTheWidth", {1440, 1920}, 1.44f},
    // Narrower than the picture: still the height.
    {"NarrowerScreenFitsTheHeight", {720, 1920}, 1.92f},
};

class SpriteFitByScreen : public SpriteFit, public testing::WithParamInterface<FitCase> {};

TEST_P(SpriteFitByScreen, ScalesTheDrawerUniformly) {
    const FitCase& c = GetParam();
    FitOnScreen(c.Screen);
    const glm::vec3 scale = Scale();
    EXPECT_FLOAT_EQ(scale.x, c.Scale);
    EXPECT_FLOAT_EQ(scale.y, c.Scale);
    EXPECT_FLOAT_EQ(scale.z, c.Scale);
}

INSTANTIATE_TEST_SUITE_P(Table, SpriteFitByScreen, testing::ValuesIn(FIT_CASES),
                         [](const auto& tested) { return std::string(tested.param.Name); });

TEST_F(SpriteFit, KeepsTheScreenSizeReadFirst) {
    engine::Screen::SetSize({1080, 1920});
    velmora::ScreenUtil::ResetCachedSize();
    (void)velmora::ScreenUtil::Size();
    // The turned screen would be wider than the picture and give 1080 / (5 * 1920 / 1080 * 2) *
    // 0.01 = 0.6075; the kept 1080 x 1920 gives 1.92.
    engine::Screen::SetSize({1920, 1080}); // turned after the first read
    _scene.CreateObject("Fit").AddComponent<SpriteRenderFitCamera>(_drawer, _camera);
    RunFrame();
    EXPECT_FLOAT_EQ(Scale().x, 1.92f);
}

TEST_F(SpriteFit, PerspectiveCameraLeavesTheScaleButStillLogsEachFrame) {
    const engine::CaptureSink log;
    _camera->Projection = engine::Projection::Perspective;
    // This call runs the first frame and the next line the second, hence two messages. The logged
    // size is the picture's 1080 x 1920 pixels at 100 pixels per unit.
    FitOnScreen({1440, 1920});
    RunFrame();
    EXPECT_EQ(Scale(), glm::vec3(1.0f));
    ASSERT_EQ(log.Count(engine::LogLevel::Debug, "DrawSize: (10.80, 19.20)"), 2);
    // The ASSERT above stops the test when nothing was logged, so front() has a record to return.
    // Three line breaks mean one message of four lines.
    const std::string message = log.GetRecords().front().Message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 3) << message;
    for (const char* label : {"Bounds: ", "\nRect: ", "\nTextureRect: "}) {
        EXPECT_NE(message.find(label), std::string::npos) << label << " in " << message;
    }
}

TEST_F(SpriteFit, MissingFieldsAreReportedOnceAndNothingIsScaled) {
    const engine::CaptureSink log;
    _drawer->Sprite = nullptr;
    FitOnScreen({1080, 1920});
    RunFrame();
    // A second fitter, with neither drawer nor camera. Each of the two warns once, however many
    // frames run, which makes 2 in total.
    _scene.CreateObject("Unset").AddComponent<SpriteRenderFitCamera>();
    RunFrame();
    RunFrame();
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "needs a sprite drawer with a sprite"), 2);
    EXPECT_EQ(Scale(), glm::vec3(1.0f));
}

} // namespace
