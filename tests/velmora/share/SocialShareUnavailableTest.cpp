/*
 * Checks sharing when the Java bridge cannot start. A global environment makes the start fail
 * before the first test, and that failure holds for the whole process, so tests that need a
 * working bridge cannot share it. Button clicks still save the picture and report completion,
 * while the reason for the failure is logged once as a warning and returned by a direct Share
 * call.
 */
#include "engine/android/JavaBridge.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiBuilder.h"
#include "velmora/share/SampleButtonShare.h"
#include "velmora/share/SocialShare.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/TestFolder.h"

namespace {

// This process's bridge cannot start, as on a machine without a JDK.
class NoJavaVm : public testing::Environment {
public:
    void SetUp() override {
        engine::JavaBridgeSettings settings;
        // A library that does not exist makes the start fail, which is the aim, so the result is
        // dropped.
        settings.VmLibrary = "/nonexistent/libjvm.so";
        (void)engine::JavaBridge::Start(settings);
    }
};

// Registered during static initialisation, before the tests run; GoogleTest owns and deletes the
// environment.
const testing::Environment* const NO_VM = testing::AddGlobalTestEnvironment(new NoJavaVm);

TEST(ShareWithoutJava, SavesThePictureEveryTimeAndSaysOnceThatSharingIsUnavailable) {
    const testing_support::TestFolder folder;
    engine::Paths::SetTemporaryCacheFolder(folder.Path());
    engine::SceneRegistry::Get().CloseAll();
    engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("share-without-java");
    engine::Canvas& canvas = engine::CreateCanvas(scene, "Canvas");
    engine::Button& button =
        engine::CreateButton(scene, "Share", canvas.GetUiRect(), {}, glm::vec4(1.0f));
    button.GetSceneObject().AddComponent<velmora::SampleButtonShare>([] {
        return engine::Image::Filled(4, 4, {1, 2, 3, 255});
    });
    // A further Start gives back a failure too, and its message is the text that the warning and
    // Share's error have to repeat.
    const std::string reason = engine::JavaBridge::Start().Error().Message;
    const engine::CaptureSink log;

    for (int i = 0; i < 3; ++i) {
        button.GetClicks().Publish();
    }
    // One resume completes all three shares, hence the count of 3 below.
    engine::SceneRegistry::Get().BroadcastPause(true);
    engine::SceneRegistry::Get().BroadcastPause(false);

    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "sharing is unavailable: " + reason), 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
    EXPECT_EQ(log.Count(engine::LogLevel::Info, "saved to " + (folder / "test.png").string()), 3);
    EXPECT_EQ(log.Count(engine::LogLevel::Info, "back in the game after the share"), 3);
    EXPECT_EQ(engine::JavaBridge::CountLiveHandles(), 0);

    const velmora::Result<void> shared = velmora::SocialShare::Share(
        nullptr, [] {}, {}, "Text", "https://example.com/");
    ASSERT_FALSE(shared);
    EXPECT_EQ(shared.Error().Message, reason);

    // Scenes and the cache folder are process-wide, so both are reset before folder goes out of
    // scope.
    engine::SceneRegistry::Get().CloseAll();
    engine::Paths::SetTemporaryCacheFolder({});
}

} // namespace
