#pragma once

#include <cstdint>

namespace engine {
class World;
} // namespace engine

namespace app {

/// How many of the things a long run could leak exist at one moment. A leak shows as a count that
/// is higher after the scene closed than before it loaded.
struct LiveObjects {
    int Entities = 0;              // in the scene's entity world (0 without one)
    int PhysicsBodies = 0;         // in that world's physics world
    int64_t BulletAllocations = 0; // Bullet's blocks not yet freed, process-wide
    int64_t GlObjects = 0;         // GL objects owned by wrappers, every kind, process-wide
    int64_t GlTextures = 0;        // of which textures
    int64_t Textures = 0;          // texture objects, process-wide
    int64_t Subscriptions = 0;     // subscriptions not yet ended, process-wide

    bool operator==(const LiveObjects&) const = default;
};

/// Counts now; world is the open scene's entity world, or null. Main thread.
LiveObjects CountLiveObjects(const engine::World* world);

/// The process's resident memory in kibibytes (0 where the system does not say).
int64_t ResidentKilobytes();

} // namespace app
