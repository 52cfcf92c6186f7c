/*
 * Checks the order of component lifecycle calls, destruction at the end of the frame, references
 * to dead objects, and the loading of scenes. Recorder components write each call they receive
 * into one shared journal, and the cases compare that journal with the full list they expect.
 * Destruction takes two steps: Destroy marks an object, and EndFrame carries it out, so cases that
 * look at the result call EndFrame first.
 */
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::SceneRegistry;

// One journal serves all recorders and outlives each case, being a static made on first use. SetUp
// has to clear it, or entries of an earlier case would spoil the comparisons.
std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

// Writes every lifecycle call it receives into the journal.
class Recorder : public engine::Component {
public:
    explicit Recorder(std::string tag)
        : _tag(std::move(tag)) {}

protected:
    void OnCreate() override { Note("create"); }

    void OnEnable() override { Note("enable"); }

    void OnUpdate() override { Note("update"); }

    void OnPause(bool paused) override { Note(paused ? "pause" : "resume"); }

    void OnFocus(bool focused) override { Note(focused ? "focus" : "unfocus"); }

    void OnDisable() override { Note("disable"); }

    void OnDestroy() override { Note("destroy"); }

private:
    // An entry is the tag, a colon and the call, so a recorder tagged "r" writes "r:create".
    void Note(const char* what) { Journal().push_back(_tag + ":" + what); }

    std::string _tag;
};

// Has no behaviour and writes nothing. It gives the lookups by type a second type to tell from
// Recorder.
class Other : public engine::Component {};

class SceneTest : public testing::Test {
protected:
    void SetUp() override { Journal().clear(); }

    SceneRegistry& Scenes() { return SceneRegistry::Get(); }

    engine::ProcessStateGuard _processState;
};

// The builder runs to its end before any component hears of it. After that each component gets its
// create and enable together, in the order the objects were made, so a is enabled before b is
// created.
TEST_F(SceneTest, LoadedSceneCreatesEveryComponentAfterAllExist) {
    Scenes().Register("two", [](engine::Scene& scene) {
        scene.CreateObject("a").AddComponent<Recorder>("a");
        scene.CreateObject("b").AddComponent<Recorder>("b");
        EXPECT_TRUE(Journal().empty()); // nothing runs while the scene is being built
    });
    ASSERT_TRUE(Scenes().Load("two"));
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"a:create", "a:enable", "b:create", "b:enable"}));
}

// Switching the object off and on again gives a disable and an enable but no second create.
// Destroying an active object gives one more disable before the destroy. The two updates made
// while it is inactive or being destroyed leave no entry.
TEST_F(SceneTest, LifecycleRunsInItsDefinedOrder) {
    engine::Scene& scene = Scenes().OpenEmpty("test");
    engine::SceneObject& object = scene.CreateObject("o");
    object.AddComponent<Recorder>("r");
    Scenes().Update();
    Scenes().BroadcastPause(true);
    Scenes().BroadcastFocus(false);
    object.SetActive(false);
    Scenes().Update(); // inactive: no update
    object.SetActive(true);
    engine::Destroy(object);
    Scenes().Update(); // being destroyed: no update
    Scenes().EndFrame();
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"r:create", "r:enable", "r:update", "r:pause", "r:unfocus",
                                        "r:disable", "r:enable", "r:disable", "r:destroy"}));
}

TEST_F(SceneTest, DestroyWaitsForTheEndOfTheFrameThenReferencesGoNull) {
    engine::Scene& scene = Scenes().OpenEmpty("test");
    engine::SceneObject& object = scene.CreateObject("o");
    const engine::Ref<engine::SceneObject> objectRef(object);
    const engine::Ref<Recorder> componentRef(object.AddComponent<Recorder>("r"));

    engine::Destroy(object);
    EXPECT_TRUE(objectRef.IsAlive());
    EXPECT_TRUE(objectRef->IsBeingDestroyed());
    Scenes().EndFrame();

    EXPECT_FALSE(objectRef);
    // Only the object was passed to Destroy, but its components die with it, so a reference to one
    // of them goes null too.
    EXPECT_FALSE(componentRef);
    EXPECT_EQ(componentRef.Get(), nullptr);
    EXPECT_TRUE(componentRef == engine::Ref<Recorder>()); // a destroyed object equals null
    EXPECT_TRUE(scene.GetObjects().empty());
}

// Both objects use the same slot, so the index alone cannot tell them apart. The rest of the id
// has to, or the old reference would silently point at the new object.
TEST_F(SceneTest, StaleReferenceStaysDeadWhenItsSlotIsReused) {
    engine::Scene& scene = Scenes().OpenEmpty("test");
    const engine::Ref<engine::SceneObject> stale(scene.CreateObject("old"));
    // The id is copied while the object lives, since the reference can no longer be followed after
    // EndFrame.
    const engine::ObjectId staleId = stale->GetId();
    engine::Destroy(*stale);
    Scenes().EndFrame();
    const engine::Ref<engine::SceneObject> fresh(scene.CreateObject("new"));
    // Fatal on purpose: without a reused slot the checks below would prove nothing.
    ASSERT_EQ(fresh->GetId().Index, staleId.Index); // the slot was reused...
    EXPECT_FALSE(stale.IsAlive());                  // ...and the old reference knows
    EXPECT_FALSE(engine::Object::IsAlive(staleId));
    EXPECT_TRUE(fresh.IsAlive());
}

TEST_F(SceneTest, DestroyingAComponentKeepsItsObject) {
    engine::Scene& scene = Scenes().OpenEmpty("test");
    engine::SceneObject& object = scene.CreateObject("o");
    Recorder& recorder = object.AddComponent<Recorder>("r");
    object.AddComponent<Other>();
    engine::Destroy(recorder);
    Scenes().EndFrame();
    EXPECT_EQ(object.GetComponent<Recorder>(), nullptr);
    EXPECT_NE(object.GetComponent<Other>(), nullptr);
    EXPECT_EQ(Journal().back(), "r:destroy");
}

// The hidden object is made first, so a search that ignored the active state would find its
// component before the visible one.
TEST_F(SceneTest, FindFirstObjectOfTypeSkipsInactiveObjects) {
    engine::Scene& scene = Scenes().OpenEmpty("test");
    engine::SceneObject& hidden = scene.CreateObject("hidden");
    hidden.AddComponent<Other>();
    hidden.SetActive(false);
    engine::SceneObject& shown = scene.CreateObject("shown");
    Other& visible = shown.AddComponent<Other>();
    EXPECT_EQ(Scenes().FindFirstObjectOfType<Other>(), &visible);
    EXPECT_EQ(Scenes().FindFirstObjectOfType<Recorder>(), nullptr);
}

TEST_F(SceneTest, KeptObjectsSurviveLoadingAnotherScene) {
    Scenes().Register("first", [](engine::Scene& scene) {
        scene.CreateObject("kept").AddComponent<Recorder>("kept");
        scene.CreateObject("dropped").AddComponent<Recorder>("dropped");
    });
    Scenes().Register("second", [](engine::Scene&) {});
    ASSERT_TRUE(Scenes().Load("first"));
    // The front object is "kept", because the builder of "first" creates it first.
    engine::SceneObject& kept =
        *engine::SceneRegistry::Get().GetSceneByName("first").Open->GetObjects().front();
    const engine::Ref<engine::SceneObject> keptRef(kept);
    kept.KeepAcrossScenes();
    // Drops the create and enable entries of the first load, leaving only what the second load
    // causes.
    Journal().clear();

    ASSERT_TRUE(Scenes().Load("second"));
    EXPECT_TRUE(keptRef.IsAlive());
    // Loading the second scene disables and destroys the dropped object within Load itself, with
    // no EndFrame needed. The kept one is not even disabled and enabled again.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"dropped:disable", "dropped:destroy"}));
    EXPECT_FALSE(Scenes().GetSceneByName("first").IsLoaded());
    EXPECT_TRUE(Scenes().GetSceneByName("second").IsLoaded());
}

// The failure comes back as an error value naming the scene. The lookup by name then gives an
// invalid handle, not merely one that is not loaded.
TEST_F(SceneTest, LoadingAnUnknownSceneIsAnError) {
    const auto loaded = Scenes().Load("nowhere");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.Error().Message, "no scene is named 'nowhere'");
    EXPECT_FALSE(Scenes().GetSceneByName("nowhere").IsValid());
}

} // namespace
