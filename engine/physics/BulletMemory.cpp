#include "engine/physics/BulletMemory.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdlib>

namespace engine {

namespace {

// Broadphase bounds grow by this much around a moving body (Bullet's default, 0.05, is two grains).
constexpr float BROADPHASE_MARGIN = 0.005f;
// Contacts are kept while surfaces are closer than this times a shape's size (default 0.02).
constexpr float CONTACT_BREAKING_FACTOR = 0.002f;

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

void SetUpBullet() {
    // Installed once, before the first world allocates: a block must be freed by the function
    // family that allocated it, and both families end in malloc and free.
    static const bool installed = [] {
        btAlignedAllocSetCustom(&CountedAlloc, &CountedFree);
        return true;
    }();
    (void)installed;
    gDbvtMargin = BROADPHASE_MARGIN;
    gContactBreakingThreshold = CONTACT_BREAKING_FACTOR;
}

} // namespace detail

} // namespace engine
