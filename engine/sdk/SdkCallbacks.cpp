/*
 * Holds completions in one mutex-guarded queue until the main thread delivers them as a batch.
 */
#include "engine/sdk/SdkCallbacks.h"

#include <mutex>
#include <utility>
#include <vector>

namespace engine {

namespace {

struct Queue {
    std::mutex Mutex;
    std::vector<std::function<void()>> Callbacks;
};

Queue& Pending() {
    static Queue queue;
    return queue;
}

} // namespace

void SdkCallbacks::Post(std::function<void()> callback) {
    Queue& queue = Pending();
    const std::lock_guard lock(queue.Mutex);
    queue.Callbacks.push_back(std::move(callback));
}

int SdkCallbacks::DeliverPending() {
    std::vector<std::function<void()>> due;
    {
        Queue& queue = Pending();
        const std::lock_guard lock(queue.Mutex);
        // Swapping empties the queue in one step, so a callback posted during delivery lands in
        // the next batch. With two queued, the first of which posts a third, this call returns 2
        // and one stays pending.
        due.swap(queue.Callbacks);
    }
    // Run outside the lock: a callback may post the next step.
    for (std::function<void()>& callback : due) {
        callback();
    }
    return static_cast<int>(due.size());
}

int SdkCallbacks::CountPending() {
    Queue& queue = Pending();
    const std::lock_guard lock(queue.Mutex);
    return static_cast<int>(queue.Callbacks.size());
}

} // namespace engine
