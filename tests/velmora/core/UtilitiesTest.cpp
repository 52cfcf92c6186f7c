/*
 * Tests four small game helpers against engine state that belongs to the whole process: the open
 * scenes, the folder paths, the stored preferences and the frame clock. No game loop runs here, so
 * the tests load scenes, broadcast pauses and step frames themselves. That state outlives a test,
 * so each one closes its scenes, resets its path or holds a ProcessStateGuard until it ends.
 */
#include "engine/core/Files.h"
#include "engine/core/Paths.h"
#include "engine/core/Preferences.h"
#include "engine/core/Time.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"
#include "velmora/core/ParticleDestroy.h"
#include "velmora/core/PreferencesSaver.h"
#include "velmora/core/SceneManagerUtil.h"
#include "velmora/core/StreamingAssetUtil.h"

#include <gtest/gtest.h>

#include "tests/TestFolder.h"

namespace {

TEST(SceneManagerUtil, OnlyAnOpenSceneCountsAsLoaded) {
    engine::SceneRegistry::Get().OpenEmpty("menu");
    EXPECT_TRUE(velmora::SceneManagerUtil::IsLoadedScene("menu"));
    EXPECT_FALSE(velmora::SceneManagerUtil::IsLoadedScene("nowhere"));
    engine::SceneRegistry::Get().CloseAll();
    EXPECT_FALSE(velmora::SceneManagerUtil::IsLoadedScene("menu"));
}

TEST(StreamingAssetUtil, JoinsWithOneSeparatorAndRootedPathsReplace) {
    const engine::ProcessStateGuard restore;
    engine::Paths::SetShippedDataFolder("/data/app");
    EXPECT_EQ(velmora::StreamingAssetUtil::GetPath("stages/heart.png").string(),
              "/data/app/stages/heart.png");
    // A path that starts at the root drops the shipped folder entirely, as joining with
    // std::filesystem::path's operator/ does on POSIX.
    EXPECT_EQ(velmora::StreamingAssetUtil::GetPath("/etc/other").string(), "/etc/other");
    engine::Paths::SetShippedDataFolder("/data/app/");
    EXPECT_EQ(velmora::StreamingAssetUtil::GetPath("a/b").string(), "/data/app/a/b");
}

TEST(PreferencesSaver, SavesOnPauseOnlyAndOutlivesItsScene) {
    const testing_support::TestFolder folder;
    engine::Paths::SetPersistentDataFolder(folder.Path());
    engine::SceneRegistry& scenes = engine::SceneRegistry::Get();
    scenes.Register("first", [](engine::Scene& scene) {
        scene.CreateObject("saver").AddComponent<velmora::PreferencesSaver>();
    });
    scenes.Register("second", [](engine::Scene&) {});
    ASSERT_TRUE(scenes.Load("first"));
    // The second scene creates no saver, so whatever is written from here on must come from the
    // object made in the first one.
    ASSERT_TRUE(scenes.Load("second"));

    engine::StoredPreferences().SetInt("best", 12);
    const auto file = folder / "preferences.txt";
    scenes.BroadcastPause(false);
    EXPECT_FALSE(std::filesystem::exists(file));
    scenes.BroadcastPause(true);

    // A separate Preferences object reads the file back, so the 12 comes from disk and not from
    // the values in memory.
    engine::Preferences reloaded(file);
    ASSERT_TRUE(reloaded.Load());
    EXPECT_EQ(reloaded.GetInt("best"), 12);

    // Only a change is written: a pause with nothing new leaves the folder alone.
    std::filesystem::remove(file);
    scenes.BroadcastPause(false);
    scenes.BroadcastPause(true);
    EXPECT_FALSE(std::filesystem::exists(file));
    engine::StoredPreferences().SetInt("best", 13);
    scenes.BroadcastPause(false);
    scenes.BroadcastPause(true);
    EXPECT_TRUE(std::filesystem::exists(file));
    scenes.CloseAll();
    engine::Paths::SetPersistentDataFolder({});
}

} // namespace

namespace {

// Runs frames of 0.1 s until the object is gone or the limit passes; the frames it took.
int FramesUntilGone(const engine::Ref<engine::SceneObject>& object, int limit) {
    for (int frame = 1; frame <= limit; ++frame) {
        engine::Time::BeginFrame(0.1f);
        engine::SceneRegistry::Get().Update();
        // The reference is tested only after the frame has ended, so a removal put off until then
        // still counts for this frame.
        engine::SceneRegistry::Get().EndFrame();
        if (!object) {
            return frame;
        }
    }
    return -1;
}

TEST(ParticleDestroy, RemovesTheObjectOnlyOnceTheEffectHasStopped) {
    const engine::ProcessStateGuard restore;
    engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("effects");
    engine::SceneObject& burst = scene.CreateObject("burst");
    engine::ParticleEffect& effect = burst.AddComponent<engine::ParticleEffect>();
    effect.Duration = 0.5f;
    effect.Lifetime = 0.3f;
    burst.AddComponent<velmora::ParticleDestroy>();
    const engine::Ref<engine::SceneObject> burstRef(burst);

    // Emitting for 0.5 s, then particles live up to 0.3 s more: not gone before 0.5 s.
    const int frames = FramesUntilGone(burstRef, 20);
    // At 0.1 s a frame, emission ends after 5 frames and the last particle by 0.8 s, or 8 frames;
    // the upper bound leaves one spare. A result of -1 fails here too.
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames, 9);

    engine::SceneObject& stopped = scene.CreateObject("stopped");
    stopped.AddComponent<engine::ParticleEffect>().Stop();
    stopped.AddComponent<velmora::ParticleDestroy>();
    EXPECT_EQ(FramesUntilGone(engine::Ref<engine::SceneObject>(stopped), 3), 1);

    engine::SceneObject& plain = scene.CreateObject("plain");
    plain.AddComponent<velmora::ParticleDestroy>();
    // With no particle effect to wait for, the object must stay: -1 means it outlasted all 3
    // frames.
    EXPECT_EQ(FramesUntilGone(engine::Ref<engine::SceneObject>(plain), 3), -1);
}

} // namespace
