#include "engine/ecs/ComponentType.h"

#include "engine/core/Assert.h"

#include <array>
#include <atomic>
#include <mutex>

namespace engine {

namespace {

// Registered types never move, so readers need no lock: an id is only known after its entry was
// written (the static guard of TypeIdOf publishes it).
struct Registry {
    std::mutex Mutex;
    std::array<ComponentTypeInfo, MAX_COMPONENT_TYPES> Types;
    std::atomic<int> Count{0};
};

Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

const ComponentTypeInfo& GetComponentTypeInfo(ComponentTypeId type) {
    Registry& registry = GetRegistry();
    Expect(type < registry.Count.load(std::memory_order_acquire), "unknown component type id");
    return registry.Types[type];
}

int GetComponentTypeCount() {
    return GetRegistry().Count.load(std::memory_order_acquire);
}

namespace detail {

ComponentTypeId RegisterComponentType(const ComponentTypeInfo& info) {
    Registry& registry = GetRegistry();
    const std::lock_guard lock(registry.Mutex);
    const int id = registry.Count.load(std::memory_order_relaxed);
    Expect(id < MAX_COMPONENT_TYPES, "too many component types");
    registry.Types[static_cast<size_t>(id)] = info;
    registry.Count.store(id + 1, std::memory_order_release);
    return static_cast<ComponentTypeId>(id);
}

} // namespace detail

} // namespace engine
