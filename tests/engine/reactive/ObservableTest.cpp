/*
 * Checks when and in what order subscribers of observable values and click streams are called. A
 * property calls a new subscriber at once with its current value and again on each change, while a
 * click stream stays silent until something is published. The tests log callbacks in vectors or
 * counters, also while subscribers join, leave or destroy an owner in the middle of a
 * notification. Delivery ends through Dispose on the returned handle, or with the owning component
 * under SubscribeWhileAlive.
 */
#include "engine/reactive/Observable.h"

#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/Subscribe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ObservableProperty, NotifiesChangesInSubscriptionOrderAndSkipsSameValue) {
    engine::ObservableProperty<int> property(1);
    std::vector<std::string> calls;
    auto first = property.Subscribe([&](int v) { calls.push_back("a" + std::to_string(v)); });
    auto second = property.Subscribe([&](int v) { calls.push_back("b" + std::to_string(v)); });
    property.SetValue(1);
    property.SetValue(2);
    property.SetValue(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
}

TEST(ObservableProperty, SubscriberSeesTheStoredValueWhenNotified) {
    engine::ObservableProperty<bool> property(false);
    bool seenInside = false;
    // Reads the property, not the argument: true here means the new value was stored before
    // subscribers ran.
    auto subscription = property.Subscribe([&](bool) { seenInside = property.GetValue(); });
    property.SetValue(true);
    EXPECT_TRUE(seenInside);
}

TEST(ObservableProperty, UnsubscribingDuringNotificationSkipsNoOneElse) {
    engine::ObservableProperty<int> property(0);
    std::vector<std::string> calls;
    // Declared ahead of the first subscriber so that its callback can capture it by reference. It
    // is still null when that callback gets its initial 0, so Dispose has to wait for v == 1.
    engine::SubscriptionPtr<int> second;
    auto first = property.Subscribe([&](int v) {
        calls.push_back("a");
        if (v == 1) {
            second->Dispose(); // ends another subscriber mid-notification
        }
    });
    second = property.Subscribe([&](int) { calls.push_back("b"); });
    engine::SubscriptionPtr<int> self;
    self = property.Subscribe([&](int v) {
        calls.push_back("c");
        if (v == 1) {
            self->Dispose(); // ends itself mid-notification
        }
    });
    auto last = property.Subscribe([&](int) { calls.push_back("d"); });
    // Drops the initial calls. SetValue(1) then gives a, c, d, as b is disposed before its turn,
    // and SetValue(2) gives a, d.
    calls.clear();
    property.SetValue(1);
    property.SetValue(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c", "d", "a", "d"}));
    EXPECT_EQ(property.SubscriberCount(), 2);
}

TEST(ObservableProperty, SubscribingDuringNotificationJoinsWithTheCurrentValue) {
    engine::ObservableProperty<int> property(0);
    std::vector<int> late;
    std::vector<engine::SubscriptionPtr<int>> keep;
    keep.push_back(property.Subscribe([&](int v) {
        if (v == 1) {
            // Joins while 1 is being delivered: it gets 1 from Subscribe itself, not a second time
            // from the pass under way, and then 2.
            keep.push_back(property.Subscribe([&](int w) { late.push_back(w); }));
        }
    }));
    property.SetValue(1);
    property.SetValue(2);
    EXPECT_EQ(late, (std::vector<int>{1, 2}));
}

TEST(ClickStream, PublishesToEverySubscriberUntilDisposed) {
    engine::ClickStream clicks;
    int count = 0;
    auto subscription = clicks.Subscribe([&](const engine::Click&) { ++count; });
    clicks.Publish();
    subscription->Dispose();
    subscription->Dispose(); // twice is harmless
    clicks.Publish();
    EXPECT_EQ(count, 1);
}

class Listener : public engine::Component {
public:
    explicit Listener(engine::ObservableProperty<int>& property)
        : _property(property) {}

    int Received = 0;

protected:
    void OnCreate() override {
        // The lambda captures this, so the subscription must not outlive the component.
        engine::SubscribeWhileAlive(_property, *this, [this](int) { ++Received; });
    }

private:
    engine::ObservableProperty<int>& _property;
};

TEST(SubscribeWhileAlive, SubscriptionEndsWithItsOwner) {
    engine::ObservableProperty<int> property(0);
    const engine::ProcessStateGuard restore;
    engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("test");
    engine::SceneObject& object = scene.CreateObject("listener");
    Listener& listener = object.AddComponent<Listener>(property);
    EXPECT_EQ(listener.Received, 1); // the current value, at once
    EXPECT_EQ(property.SubscriberCount(), 1);

    // Destroyed from inside a notification: the other subscribers still run, and the
    // subscription ends when the object actually goes.
    int others = 0;
    auto destroyer = property.Subscribe([&](int v) {
        if (v == 1) {
            engine::Destroy(object);
        }
    });
    auto counter = property.Subscribe([&](int) { ++others; });
    property.SetValue(1);
    // One call with 0 on subscribing and one with 1, although the destroyer ran first.
    EXPECT_EQ(others, 2);
    engine::SceneRegistry::Get().EndFrame();
    // The destroyer and the counter remain.
    EXPECT_EQ(property.SubscriberCount(), 2);
    property.SetValue(2);
    EXPECT_EQ(others, 3);
}

TEST(SubscribeWhileAlive, PropertyMayDieBeforeItsSubscribers) {
    auto property = std::make_unique<engine::ObservableProperty<int>>(0);
    auto subscription = property->Subscribe([](int) {});
    property.reset();
    // Under AddressSanitizer a subscription that still pointed at the property fails here.
    subscription->Dispose();
    // The test holds the last reference; the property's end released any share it had.
    EXPECT_EQ(subscription.use_count(), 1);
}

} // namespace
