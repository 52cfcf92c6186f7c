#include "engine/physics/BulletMemory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdlib>

namespace engine {

namespace {

// Relaxed: the count is a statistic; nothing else is ordered by it.
std::atomic<int64_t> liveBlocks{0};

void* CountedAlloc(size_t size) {
    void* block = std::malloc(size);
    if (block != nullptr) {
        liveBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    return block;
}

void CountedFree(void* block) {
    if (block != nullptr) {
        liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    }
    std::free(block);
}

} // namespace

int64_t GetLiveBulletAllocations() {
    return liveBlocks.load(std::memory_order_relaxed);
}

namespace detail {

void CountBulletAllocations() {
    // Installed once, before the first world allocates: a block must be freed by the function
    // family that allocated it, and both families end in malloc and free.
    static const bool installed = [] {
        btAlignedAllocSetCustom(&CountedAlloc, &CountedFree);
        return true;
    }();
    (void)installed;
}

} // namespace detail

} // namespace engine
