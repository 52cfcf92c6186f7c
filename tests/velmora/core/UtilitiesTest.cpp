#include "engine/core/Files.h"
#include "engine/core/Paths.h"
#include "engine/core/Preferences.h"
#include "engine/scene/SceneRegistry.h"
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
    engine::Paths::SetShippedDataFolder("/data/app");
    EXPECT_EQ(velmora::StreamingAssetUtil::GetPath("stages/heart.png").string(),
              "/data/app/stages/heart.png");
    EXPECT_EQ(velmora::StreamingAssetUtil::GetPath("/etc/other").string(), "/etc/other");
    engine::Paths::SetShippedDataFolder("/data/app/");
    EXPECT_EQ(velmora::StreamingAssetUtil::GetPath("a/b").string(), "/data/app/a/b");
    engine::Paths::SetShippedDataFolder({});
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
    ASSERT_TRUE(scenes.Load("second"));

    engine::StoredPreferences().SetInt("best", 12);
    const auto file = folder / "preferences.txt";
    scenes.BroadcastPause(false);
    EXPECT_FALSE(std::filesystem::exists(file));
    scenes.BroadcastPause(true);

    engine::Preferences reloaded(file);
    ASSERT_TRUE(reloaded.Load());
    EXPECT_EQ(reloaded.GetInt("best"), 12);
    scenes.CloseAll();
    engine::Paths::SetPersistentDataFolder({});
}

} // namespace
