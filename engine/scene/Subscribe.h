#pragma once

#include "engine/reactive/Observable.h"
#include "engine/scene/Component.h"

namespace engine {

/// Subscribes for as long as the owner lives: the subscription ends when the component or its
/// scene object is destroyed (or earlier, when the returned subscription is disposed).
template <class T, class Callback>
SubscriptionPtr<T> SubscribeWhileAlive(Observable<T>& observable, Component& owner,
                                       Callback&& callback) {
    SubscriptionPtr<T> subscription = observable.Subscribe(std::forward<Callback>(callback));
    owner.TieToLifetime(subscription);
    return subscription;
}

} // namespace engine
