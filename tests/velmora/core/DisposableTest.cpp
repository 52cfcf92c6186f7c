/*
 * Tests how an owner collects disposables and ends them all together. Both ways of adding, AddTo
 * and AddDisposableList, put shared pointers into the owner's list; DisposeAll walks that list in
 * order and empties it once the walk succeeds. Recorders write their names to a journal shared by
 * the test, so the journal shows what was disposed, how often and in which order. The last test
 * does the same with a real subscription.
 */
#include "engine/reactive/Disposable.h"

#include "engine/reactive/Observable.h"
#include "velmora/core/DisposableExtension.h"
#include "velmora/core/IDisposableList.h"
#include "velmora/core/IDisposableListExtension.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using velmora::DisposableExtension;
using velmora::IDisposableListExtension;

// Returns its vector by reference, so the extensions add to and clear the owner's own list.
class Owner : public velmora::IDisposableList {
public:
    std::vector<engine::DisposablePtr>& ListDisposable() override { return _disposables; }

private:
    std::vector<engine::DisposablePtr> _disposables;
};

// Writes its name into a shared journal when disposed, then runs an optional side effect.
class Recorder final : public engine::IDisposable {
public:
    // Keeps a reference to the journal, which therefore has to exist for as long as Dispose may be
    // called.
    Recorder(std::vector<std::string>& journal, std::string name,
             std::function<void()> onDispose = {})
        : _journal(journal)
        , _name(std::move(name))
        , _onDispose(std::move(onDispose)) {}

    void Dispose() override {
        // The name is written before the side effect runs, so a disposable that throws still
        // appears in the journal.
        _journal.push_back(_name);
        if (_onDispose) {
            _onDispose();
        }
    }

private:
    std::vector<std::string>& _journal;
    std::string _name;
    std::function<void()> _onDispose;
};

class DisposalExtensions : public testing::Test {
protected:
    std::shared_ptr<Recorder> Make(std::string name, std::function<void()> onDispose = {}) {
        return std::make_shared<Recorder>(_journal, std::move(name), std::move(onDispose));
    }

    Owner _list;
    std::vector<std::string> _journal;
};

TEST_F(DisposalExtensions, AddToReturnsTheSameTypedDisposableAndKeepsIt) {
    const std::shared_ptr<Recorder> recorder = Make("a");
    // The operand of decltype is not evaluated, so this line adds nothing and the list holds one
    // entry after the call below. The exact type matters: callers can keep a shared_ptr to the
    // concrete class and need no cast.
    static_assert(std::is_same_v<decltype(DisposableExtension::AddTo(recorder, _list)),
                                 std::shared_ptr<Recorder>>);
    EXPECT_EQ(DisposableExtension::AddTo(recorder, _list), recorder);
    ASSERT_EQ(_list.ListDisposable().size(), 1u);
    EXPECT_EQ(_list.ListDisposable()[0], recorder);
}

// Entries from both ways of adding share one list, so "b" keeps its place between "a" and "c".
TEST_F(DisposalExtensions, DisposesInOrderAddedThenEmptiesTheList) {
    DisposableExtension::AddTo(Make("a"), _list);
    IDisposableListExtension::AddDisposableList(_list, Make("b"));
    DisposableExtension::AddTo(Make("c"), _list);

    IDisposableListExtension::DisposeAll(_list);
    EXPECT_EQ(_journal, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(_list.ListDisposable().empty());

    IDisposableListExtension::DisposeAll(_list);
    EXPECT_EQ(_journal.size(), 3u) << "a second DisposeAll must dispose nothing";
}

TEST_F(DisposalExtensions, EmptyListDisposesNothing) {
    IDisposableListExtension::DisposeAll(_list);
    EXPECT_TRUE(_journal.empty());
    EXPECT_TRUE(_list.ListDisposable().empty());
}

// The list does not look for duplicates: each slot leads to its own Dispose call, so a disposable
// that was added twice has to bear being ended twice.
TEST_F(DisposalExtensions, DisposableAddedTwiceIsDisposedTwice) {
    const auto recorder = Make("a");
    DisposableExtension::AddTo(recorder, _list);
    DisposableExtension::AddTo(recorder, _list);
    IDisposableListExtension::DisposeAll(_list);
    EXPECT_EQ(_journal, (std::vector<std::string>{"a", "a"}));
}

// The exception leaves DisposeAll before "c" is reached and before the list is cleared. All three
// entries remain, including "a", which has already been disposed.
TEST_F(DisposalExtensions, FailingDisposeStopsTheWalkAndKeepsTheList) {
    DisposableExtension::AddTo(Make("a"), _list);
    DisposableExtension::AddTo(Make("bad", [] { throw std::runtime_error("cannot end"); }), _list);
    DisposableExtension::AddTo(Make("c"), _list);

    EXPECT_THROW(IDisposableListExtension::DisposeAll(_list), std::runtime_error);
    EXPECT_EQ(_journal, (std::vector<std::string>{"a", "bad"}));
    EXPECT_EQ(_list.ListDisposable().size(), 3u);
}

// A subscription that, when ended, ties a follow-up to the same owner must not break the walk.
TEST_F(DisposalExtensions, DisposableAddedDuringTheWalkIsDisposedToo) {
    DisposableExtension::AddTo(Make("a",
                                    [this] {
                                        // Sixteen additions make it very likely that the vector
                                        // moves its storage while it is being walked. An iterator
                                        // or element reference held across the Dispose call would
                                        // then dangle.
                                        for (int i = 0; i < 16; ++i) {
                                            DisposableExtension::AddTo(Make("late"), _list);
                                        }
                                    }),
                               _list);
    IDisposableListExtension::DisposeAll(_list);
    // One entry for "a" and 16 for "late": the walk has to look at the current size on each step
    // instead of the size it started with.
    EXPECT_EQ(_journal.size(), 17u);
    EXPECT_TRUE(_list.ListDisposable().empty());
}

// A null pointer is accepted when added and passed over when disposing, so the entry after it is
// still reached.
TEST_F(DisposalExtensions, NullSlotIsSkipped) {
    IDisposableListExtension::AddDisposableList(_list, nullptr);
    DisposableExtension::AddTo(Make("a"), _list);
    IDisposableListExtension::DisposeAll(_list);
    EXPECT_EQ(_journal, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(_list.ListDisposable().empty());
}

TEST_F(DisposalExtensions, EndsSubscriptionsOfAnObservable) {
    engine::ObservableProperty<int> value(0);
    std::vector<int> seen;
    // Subscribe reports the current value at once, which puts 0 into seen before any SetValue.
    // AddTo then keeps the subscription in the owner's list and also returns it.
    const engine::SubscriptionPtr<int> subscription = DisposableExtension::AddTo(
        value.Subscribe([&seen](const int& current) { seen.push_back(current); }), _list);
    ASSERT_NE(subscription, nullptr);

    value.SetValue(1);
    IDisposableListExtension::DisposeAll(_list);
    value.SetValue(2);
    // Disposal comes between the two changes: 1 is delivered, 2 is not, and the property no longer
    // counts a subscriber.
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(value.SubscriberCount(), 0);
}

} // namespace
