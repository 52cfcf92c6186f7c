#pragma once

#include "engine/reactive/Disposable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

template <class T>
class SubscriberList;

namespace detail {

// Relaxed: the count is only read for reports and leak checks, never to order other memory.
inline std::atomic<int64_t>& LiveSubscriptions() {
    static std::atomic<int64_t> count{0};
    return count;
}

} // namespace detail

/// Subscriptions not yet ended, across every observable of the process (leak checks).
inline int64_t GetLiveSubscriptionCount() {
    return detail::LiveSubscriptions().load(std::memory_order_relaxed);
}

/// One subscriber's registration. Dispose ends it; it also ends when the observable goes away.
template <class T>
class Subscription final : public IDisposable {
public:
    Subscription(std::weak_ptr<SubscriberList<T>> list, uint64_t id)
        : _list(std::move(list))
        , _id(id) {}

    void Dispose() override {
        if (auto list = _list.lock()) {
            list->Remove(_id);
        }
        _list.reset();
    }

private:
    std::weak_ptr<SubscriberList<T>> _list;
    uint64_t _id;
};

template <class T>
using SubscriptionPtr = std::shared_ptr<Subscription<T>>;

/// The subscribers of an observable, notified in subscription order. Safe against changes made by
/// a subscriber while it is being notified: one that unsubscribes itself or another is skipped from
/// then on without skipping anyone else, and one that subscribes joins from the next notification.
template <class T>
class SubscriberList {
public:
    using Callback = std::function<void(const T&)>;

    SubscriberList() = default;
    SubscriberList(const SubscriberList&) = delete;
    SubscriberList& operator=(const SubscriberList&) = delete;

    ~SubscriberList() { detail::LiveSubscriptions().fetch_sub(Count(), std::memory_order_relaxed); }

    uint64_t Add(Callback callback) {
        const uint64_t id = ++_lastId;
        _entries.push_back(std::make_shared<Entry>(Entry{id, std::move(callback), true}));
        detail::LiveSubscriptions().fetch_add(1, std::memory_order_relaxed);
        return id;
    }

    void Remove(uint64_t id) {
        for (auto& entry : _entries) {
            if (entry->Id == id && entry->Live) {
                entry->Live = false;
                detail::LiveSubscriptions().fetch_sub(1, std::memory_order_relaxed);
            }
        }
        if (_notifying == 0) {
            Compact();
        }
    }

    void Notify(const T& value) {
        ++_notifying;
        const size_t count = _entries.size();
        for (size_t i = 0; i < count; ++i) {
            // Hold the entry: a subscriber may add others (reallocating the list) while it runs.
            const std::shared_ptr<Entry> entry = _entries[i];
            if (entry->Live) {
                entry->Call(value);
            }
        }
        if (--_notifying == 0) {
            Compact();
        }
    }

    int Count() const {
        int live = 0;
        for (const auto& entry : _entries) {
            live += entry->Live ? 1 : 0;
        }
        return live;
    }

private:
    struct Entry {
        uint64_t Id;
        Callback Call;
        bool Live;
    };

    void Compact() {
        std::erase_if(_entries, [](const auto& entry) { return !entry->Live; });
    }

    std::vector<std::shared_ptr<Entry>> _entries;
    uint64_t _lastId = 0;
    int _notifying = 0;
};

/// A stream of values that subscribers receive synchronously, on the caller's thread and call.
template <class T>
class Observable {
public:
    Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    /// Registers a subscriber; the returned subscription ends it when disposed.
    SubscriptionPtr<T> Subscribe(typename SubscriberList<T>::Callback callback) {
        const uint64_t id = _subscribers->Add(callback);
        OnSubscribed(callback);
        return std::make_shared<Subscription<T>>(_subscribers, id);
    }

    int SubscriberCount() const { return _subscribers->Count(); }

protected:
    ~Observable() = default;

    /// Called after a subscriber joins; a property hands it the current value here.
    virtual void OnSubscribed(const typename SubscriberList<T>::Callback& callback) {
        (void)callback;
    }

    void Notify(const T& value) {
        // Keep the list alive even if a subscriber destroys the observable's owner meanwhile.
        const std::shared_ptr<SubscriberList<T>> subscribers = _subscribers;
        subscribers->Notify(value);
    }

private:
    std::shared_ptr<SubscriberList<T>> _subscribers = std::make_shared<SubscriberList<T>>();
};

/// A value that tells its subscribers when it changes. Setting a different value stores it and
/// then notifies every subscriber in subscription order; setting the same value does nothing. A
/// new subscriber receives the current value at once. Main thread only.
template <class T>
class ObservableProperty final : public Observable<T> {
public:
    explicit ObservableProperty(T initial = T{})
        : _value(std::move(initial)) {}

    const T& GetValue() const { return _value; }

    void SetValue(T value) {
        if (value == _value) {
            return;
        }
        _value = std::move(value);
        const T current = _value; // a subscriber may set the property again while we notify
        this->Notify(current);
    }

private:
    void OnSubscribed(const typename SubscriberList<T>::Callback& callback) override {
        const T current = _value;
        callback(current);
    }

    T _value;
};

/// What a click stream carries: only that a click happened.
struct Click {};

/// The clicks of a button, published as they happen. Main thread only.
class ClickStream final : public Observable<Click> {
public:
    void Publish() { this->Notify(Click{}); }
};

} // namespace engine
