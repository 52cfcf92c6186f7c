/*
 * Exercises two kinds of singleton: components that live on scene objects, and assets that live in
 * the AssetStore. The component tests add components to objects in a scene, in some cases end a
 * frame, and then check which component Instance gives back. The asset tests check that Instance
 * reuses an asset already in the store, creates one when there is none, and initializes it once.
 * The scene registry and the asset store are shared by the whole process, so each test runs inside
 * a fixture that holds a ProcessStateGuard.
 */
#include "velmora/core/Singleton.h"

#include "engine/core/Log.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"
#include "game/state/SingletonComponent.h"
#include "velmora/core/SingletonComponent.h"

#include <gtest/gtest.h>

using namespace game;

namespace {

class Registered : public SingletonComponent<Registered> {};

// Derives from the velmora base directly, unlike Registered, and the using declaration makes
// CheckInstance callable from a test.
class Unregistered : public velmora::SingletonComponent<Unregistered> {
public:
    using velmora::SingletonComponent<Unregistered>::CheckInstance;
};

// Counts its Initialize calls, so a test can tell an instance that was set up once from one that
// was missed or set up again.
class Settings : public Singleton<Settings> {
public:
    int Initialized = 0;

    void Initialize() override { ++Initialized; }
};

class SingletonTest : public testing::Test {
protected:
    engine::Scene& Scene() { return _scene; }

    engine::Scene& _scene = engine::SceneRegistry::Get().OpenEmpty("test");
    engine::ProcessStateGuard _processState;
};

TEST_F(SingletonTest, SecondComponentIsDestroyedAtCreationButItsObjectStays) {
    engine::SceneObject& first = Scene().CreateObject("first");
    Registered& kept = first.AddComponent<Registered>();
    engine::SceneObject& second = Scene().CreateObject("second");
    second.AddComponent<Registered>();
    // The checks below look at the scene after a frame has ended, so this test says nothing about
    // what GetComponent gives before that.
    engine::SceneRegistry::Get().EndFrame();

    EXPECT_EQ(Registered::Instance(), &kept);
    EXPECT_EQ(second.GetComponent<Registered>(), nullptr);
    // Both objects remain: losing the duplicate component must not take its owner along.
    EXPECT_EQ(Scene().GetObjects().size(), 2U);
}

TEST_F(SingletonTest, MissingComponentLogsAnErrorOnEveryRead) {
    // Has to exist before the reads, so that it is there to record what they log.
    const engine::CaptureSink capture;
    EXPECT_EQ(Unregistered::Instance(), nullptr);
    EXPECT_EQ(Unregistered::Instance(), nullptr);
    const auto errors = capture.GetRecords();
    // An ASSERT, because the lines below index into the records. Two reads must give two errors,
    // so the failure is not reported just once.
    ASSERT_EQ(errors.size(), 2U);
    EXPECT_EQ(errors[0].Level, engine::LogLevel::Error);
    EXPECT_TRUE(errors[0].Message.starts_with("(anonymous namespace)::Unregistered "));
    EXPECT_TRUE(errors[0].Message.ends_with(velmora::SINGLETON_MISSING_SENTENCE));
}

TEST_F(SingletonTest, ReadBeforeRegistrationFindsTheComponentAndKeepsIt) {
    Unregistered& component = Scene().CreateObject("o").AddComponent<Unregistered>();
    EXPECT_EQ(Unregistered::Instance(), &component); // found by lookup
    EXPECT_TRUE(component.CheckInstance());          // and recognised as the instance
    engine::SceneRegistry::Get().EndFrame();
    EXPECT_EQ(Unregistered::Instance(), &component);
}

TEST_F(SingletonTest, DestroyedInstanceIsLookedUpAnew) {
    engine::SceneObject& first = Scene().CreateObject("first");
    first.AddComponent<Registered>();
    engine::Destroy(first);
    // The frame is ended before the replacement is added, so the second component does not meet
    // the first one as a rival.
    engine::SceneRegistry::Get().EndFrame();
    Registered& replacement = Scene().CreateObject("second").AddComponent<Registered>();
    EXPECT_EQ(Registered::Instance(), &replacement);
}

TEST_F(SingletonTest, AssetSingletonIsCreatedOnceAndInitializedOnce) {
    Settings* created = Settings::Instance();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(Settings::Instance(), created);
    EXPECT_EQ(created->Initialized, 1);
    // Two calls to Instance have left a single asset in the store.
    EXPECT_EQ(engine::AssetStore::Get().Count(), 1);
}

TEST_F(SingletonTest, AssetSingletonPrefersALoadedAssetAndRefillsAfterDestroy) {
    // Made through the store and not through Instance, as a loaded asset would be. Instance must
    // adopt it and still see that Initialize has run once.
    Settings& loaded = engine::AssetStore::Get().Create<Settings>();
    EXPECT_EQ(Settings::Instance(), &loaded);
    EXPECT_EQ(loaded.Initialized, 1);

    engine::AssetStore::Get().Destroy(loaded);
    // The old instance is gone, so this must be a fresh object with its own count of 1 and not the
    // remembered pointer.
    Settings* next = Settings::Instance();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Initialized, 1);
    EXPECT_EQ(engine::AssetStore::Get().Count(), 1);
}

} // namespace
