#pragma once

#include <functional>

namespace engine {

/// Completions of the outside SDKs, run on the main thread: an SDK's asynchronous work posts its
/// callback here, and the frame loop delivers them once per frame. A completion therefore never
/// runs inside the call that started the work, as on a phone. Post is thread-safe; the rest is
/// main thread only.
class SdkCallbacks {
public:
    /// Queues a callback for the next delivery. Any thread.
    static void Post(std::function<void()> callback);

    /// Runs, in posting order, the callbacks posted before this call; those they post wait for
    /// the next delivery. Returns how many ran. Main thread, once per frame.
    static int DeliverPending();

    static int CountPending();
};

} // namespace engine
