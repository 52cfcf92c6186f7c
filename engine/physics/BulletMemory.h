#pragma once

#include <cstdint>

namespace engine {

/// How many blocks Bullet has allocated and not yet freed, across the process. The physics layer
/// routes Bullet's allocations through a counter when its first world is made, so tests can prove
/// that bodies, shapes and contacts leave nothing behind. Any thread.
int64_t GetLiveBulletAllocations();

namespace detail {

/// Routes Bullet's allocations through the counter (once, before Bullet allocates anything) and
/// sets Bullet's process-wide collision thresholds for small bodies. Called by the constructors
/// of the physics worlds before they make any Bullet object.
void SetUpBullet();

} // namespace detail

} // namespace engine
