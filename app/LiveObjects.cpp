/*
 * Takes the readings a leak check compares: counts of live objects, and the process's resident
 * memory. Two counts come from the given world and the rest from process-wide counters, so a
 * snapshot with a null world still shows what outlived a scene. Nothing is kept between calls.
 */
#include "app/LiveObjects.h"

#include "engine/ecs/World.h"
#include "engine/physics/BuildPhysicsWorldSystem.h"
#include "engine/physics/BulletMemory.h"
#include "engine/reactive/Observable.h"
#include "engine/render/GlObjects.h"
#include "engine/render/Texture.h"

#include <unistd.h>

#include <fstream>

namespace app {

namespace {

// GlObjects sums just these kinds: one left out would go uncounted.
constexpr engine::GlObjectKind GL_KINDS[] = {
    engine::GlObjectKind::Buffer,      engine::GlObjectKind::Texture,
    engine::GlObjectKind::Framebuffer, engine::GlObjectKind::Renderbuffer,
    engine::GlObjectKind::VertexArray, engine::GlObjectKind::Program,
};

} // namespace

LiveObjects CountLiveObjects(const engine::World* world) {
    LiveObjects live;
    if (world != nullptr) {
        live.Entities = world->GetEntityCount();
        if (auto* physics = world->GetSystem<engine::BuildPhysicsWorldSystem>()) {
            physics->GetSimulation().Complete(); // event readers may still run on workers
            live.PhysicsBodies = physics->GetPhysicsWorld().GetStats().Bodies;
        }
    }
    live.BulletAllocations = engine::GetLiveBulletAllocations();
    for (const engine::GlObjectKind kind : GL_KINDS) {
        live.GlObjects += engine::GetLiveGlObjectCount(kind);
    }
    // Already part of the sum above, so the two must not be added.
    live.GlTextures = engine::GetLiveGlObjectCount(engine::GlObjectKind::Texture);
    live.Textures = engine::Texture::GetLiveCount();
    live.Subscriptions = engine::GetLiveSubscriptionCount();
    return live;
}

int64_t ResidentKilobytes() {
    // statm: total and resident sizes in pages.
    std::ifstream statm("/proc/self/statm");
    int64_t totalPages = 0;
    int64_t residentPages = 0;
    // A file that did not open fails here too.
    if (!(statm >> totalPages >> residentPages)) {
        return 0;
    }
    // With 4096-byte pages, 2500 resident pages give 2500 * 4 = 10000.
    return residentPages * (::sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace app
