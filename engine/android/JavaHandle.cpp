/*
 * Pairs each non-null global reference with one count in liveHandles: the constructor adds it,
 * Release takes it away, and moves carry both along.
 */
#include "engine/android/JavaHandle.h"

#include "engine/android/JavaBackend.h"

#include <atomic>
#include <utility>

namespace engine {

namespace {

// Only a count for leak checks: relaxed is enough, nothing is published through it.
std::atomic<int> liveHandles{0};

} // namespace

JavaHandle::JavaHandle(void* globalReference)
    : _reference(globalReference) {
    if (_reference != nullptr) {
        liveHandles.fetch_add(1, std::memory_order_relaxed);
    }
}

JavaHandle::~JavaHandle() {
    Release();
}

// The count stays as it is, since the reference only changes owner; other is left null, so its
// destructor releases nothing.
JavaHandle::JavaHandle(JavaHandle&& other) noexcept
    : _reference(std::exchange(other._reference, nullptr)) {}

JavaHandle& JavaHandle::operator=(JavaHandle&& other) noexcept {
    if (this != &other) {
        // Without the self-move test, this would drop the very reference about to be taken.
        Release();
        _reference = std::exchange(other._reference, nullptr);
    }
    return *this;
}

void JavaHandle::Release() {
    if (_reference == nullptr) {
        return;
    }
    java_backend::Release(std::exchange(_reference, nullptr));
    liveHandles.fetch_sub(1, std::memory_order_relaxed);
}

int JavaHandle::CountLive() {
    return liveHandles.load(std::memory_order_relaxed);
}

} // namespace engine
