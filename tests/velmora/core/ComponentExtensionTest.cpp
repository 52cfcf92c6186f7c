/*
 * Tests the helpers that look up components, find an implementer of an interface, switch an object
 * on or off and destroy it. Each test builds a small scene of its own, calls one helper and checks
 * the objects or the caller's cached reference. Destruction takes effect only when the registry
 * ends the frame, so tests that need a dead reference call Destroy and then EndFrame, in that
 * order.
 */
#include "velmora/core/ComponentExtension.h"

#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "velmora/core/SceneObjectExtension.h"

#include <gtest/gtest.h>

namespace {

using velmora::ComponentExtension;

// Has no tie to engine::Component, so a search for it has to ask each component whether it also
// implements this interface.
class IGlowing {
public:
    virtual ~IGlowing() = default;
    virtual int Glow() const = 0;
};

// Serves as the calling component in lookups and as a component that must not match them.
class Plain : public engine::Component {};

class Probe : public engine::Component {
public:
    // Counts the calls of OnDisable, which shows that switching the object off reached its
    // components.
    int Disables = 0;

protected:
    void OnDisable() override { ++Disables; }
};

// A component that also implements the interface. Each instance gets its own glow value, by which
// a test recognises which one was found.
class Lamp : public engine::Component, public IGlowing {
public:
    explicit Lamp(int glow)
        : _glow(glow) {}

    int Glow() const override { return _glow; }

private:
    int _glow;
};

// Each test sees only its own scene: lookups walk every open scene.
class SceneTest : public testing::Test {
protected:
    // The reset comes before the new scene is opened, so that scenes left by an earlier test are
    // not searched as well.
    static engine::Scene& OpenAlone() {
        engine::ProcessStateGuard::Reset();
        return engine::SceneRegistry::Get().OpenEmpty("test");
    }

    // Members are initialised in the order they are declared: the state is reset and the scene
    // opened before the guard below is constructed.
    engine::Scene& _scene = OpenAlone();
    engine::ProcessStateGuard _processState;
};

using ComponentExtensionGetComponentInstance = SceneTest;

// The other object and its Probe are created first, so a search over the whole scene would return
// the wrong one.
TEST_F(ComponentExtensionGetComponentInstance, FindsTheComponentOnTheSameObjectOnly) {
    engine::SceneObject& other = _scene.CreateObject("other");
    other.AddComponent<Probe>();
    engine::SceneObject& self = _scene.CreateObject("self");
    const Plain& caller = self.AddComponent<Plain>();
    Probe& own = self.AddComponent<Probe>();

    engine::Ref<Probe> field;
    engine::Ref<Probe>& result = ComponentExtension::GetComponentInstance(caller, field);
    // The helper hands back the caller's own field and not a copy, so the result can be used
    // directly while the field keeps the cached value.
    EXPECT_EQ(&result, &field);
    EXPECT_EQ(field.Get(), &own);
}

// A failed lookup stores nothing. The field stays unset, so the second call searches again and
// finds the Probe added in between.
TEST_F(ComponentExtensionGetComponentInstance, FindingNothingLeavesTheFieldToLookAgain) {
    engine::SceneObject& object = _scene.CreateObject("self");
    const Plain& caller = object.AddComponent<Plain>();

    engine::Ref<Probe> field;
    EXPECT_TRUE(ComponentExtension::GetComponentInstance(caller, field).IsUnset());

    Probe& added = object.AddComponent<Probe>();
    EXPECT_EQ(ComponentExtension::GetComponentInstance(caller, field).Get(), &added);
}

// The cache is only ever filled, never checked: a destroyed target stays cached as a dead
// reference (not a dangling pointer) until the caller empties the field.
TEST_F(ComponentExtensionGetComponentInstance, KeepsADestroyedComponentUntilEmptied) {
    engine::SceneObject& object = _scene.CreateObject("self");
    const Plain& caller = object.AddComponent<Plain>();
    Probe& first = object.AddComponent<Probe>();

    engine::Ref<Probe> field;
    ComponentExtension::GetComponentInstance(caller, field);
    ASSERT_EQ(field.Get(), &first);
    engine::Destroy(first);
    // Destroy only marks the component; the end of the frame carries it out and turns the cached
    // reference dead.
    engine::SceneRegistry::Get().EndFrame();

    // A live Probe is now on the object, so a lookup that checked its cached value would find this
    // one. The dead reference coming back shows that no new search took place.
    Probe& replacement = object.AddComponent<Probe>();
    engine::Ref<Probe>& cached = ComponentExtension::GetComponentInstance(caller, field);
    // Unset and dead are different states: a dead reference still counts as filled, though Get
    // returns null for both.
    EXPECT_FALSE(cached.IsUnset());
    EXPECT_FALSE(cached.IsAlive());
    EXPECT_EQ(cached.Get(), nullptr);

    // Assigning null makes the field unset again, which is what lets the next call search.
    field = nullptr;
    EXPECT_EQ(ComponentExtension::GetComponentInstance(caller, field).Get(), &replacement);
}

using ComponentExtensionFindObjectOfInterface = SceneTest;

// Objects are visited in the order they were created: "off" is skipped as inactive, "plain" has no
// implementer, and "lit" matches with glow 2 before "later" with glow 3 is reached. On "lit" the
// Plain in front of the Lamp must not end the search.
TEST_F(ComponentExtensionFindObjectOfInterface, FindsTheFirstActiveImplementer) {
    engine::SceneObject& off = _scene.CreateObject("off");
    off.AddComponent<Lamp>(1);
    off.SetActive(false);
    engine::SceneObject& plain = _scene.CreateObject("plain");
    plain.AddComponent<Plain>();
    engine::SceneObject& lit = _scene.CreateObject("lit");
    lit.AddComponent<Plain>();
    lit.AddComponent<Lamp>(2);
    _scene.CreateObject("later").AddComponent<Lamp>(3);

    const IGlowing* found = ComponentExtension::FindObjectOfInterface<IGlowing>();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Glow(), 2);
}

// The only Lamp sits on an inactive object, so it does not count and the result is null, not an
// error.
TEST_F(ComponentExtensionFindObjectOfInterface, NoImplementerGivesNull) {
    _scene.CreateObject("plain").AddComponent<Plain>();
    engine::SceneObject& off = _scene.CreateObject("off");
    off.AddComponent<Lamp>(1);
    off.SetActive(false);
    EXPECT_EQ(ComponentExtension::FindObjectOfInterface<IGlowing>(), nullptr);
}

using ComponentExtensionSetActive = SceneTest;

TEST_F(ComponentExtensionSetActive, SwitchesTheComponentsObject) {
    engine::SceneObject& object = _scene.CreateObject("self");
    Probe& probe = object.AddComponent<Probe>();

    ComponentExtension::SetActive(&probe, false);
    EXPECT_FALSE(object.IsActive());
    EXPECT_EQ(probe.Disables, 1);

    // The call takes a Ref as well as the raw pointer used above.
    ComponentExtension::SetActive(engine::Ref<Probe>(probe), true);
    EXPECT_TRUE(object.IsActive());
    EXPECT_TRUE(probe.IsActiveAndEnabled());
}

// Covers three ways of having no component: a null pointer, a Ref that was not set, and a Ref
// whose target is gone. Only the component was destroyed, so the object still exists and must stay
// active.
TEST_F(ComponentExtensionSetActive, EmptyOrDestroyedComponentDoesNothing) {
    engine::SceneObject& object = _scene.CreateObject("self");
    Probe& doomed = object.AddComponent<Probe>();
    const engine::Ref<Probe> dead(doomed);
    engine::Destroy(doomed);
    engine::SceneRegistry::Get().EndFrame();
    ASSERT_FALSE(dead.IsAlive());

    ComponentExtension::SetActive(nullptr, false);
    ComponentExtension::SetActive(engine::Ref<Probe>(), false);
    ComponentExtension::SetActive(dead, false);
    EXPECT_TRUE(object.IsActive());
}

using SceneObjectExtensionDestroy = SceneTest;

TEST_F(SceneObjectExtensionDestroy, DestroysAtTheEndOfTheFrame) {
    engine::SceneObject& object = _scene.CreateObject("doomed");
    // The references are taken before the destruction because they can still be asked afterwards,
    // while the plain object reference must not be used once the frame has ended.
    const engine::Ref<Probe> probe(object.AddComponent<Probe>());
    const engine::Ref<engine::SceneObject> ref(object);

    velmora::SceneObjectExtension::Destroy(object);
    EXPECT_TRUE(ref.IsAlive()) << "destruction is deferred";
    EXPECT_TRUE(object.IsBeingDestroyed());

    engine::SceneRegistry::Get().EndFrame();
    EXPECT_FALSE(ref.IsAlive());
    // The component goes together with the object that owns it.
    EXPECT_FALSE(probe.IsAlive());
}

} // namespace
