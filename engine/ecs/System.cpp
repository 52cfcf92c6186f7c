#include "engine/ecs/System.h"

#include "engine/ecs/SystemGroup.h"
#include "engine/ecs/World.h"

namespace engine {

System::System()
    : _group(std::type_index(typeid(SimulationGroup))) {}

System::~System() = default;

void System::Attach(World& world, std::string_view name) {
    _world = &world;
    _name = name;
    _context = std::make_unique<SystemContext>(world);
}

void System::Create() {
    OnCreate(*_context);
}

void System::Destroy() {
    OnDestroy(*_context);
}

uint32_t System::GetLastUpdateVersion() const {
    return _context->GetLastUpdateVersion();
}

void System::SetLastUpdateVersion(uint32_t version) {
    _context->FinishUpdate(version);
}

bool System::ShouldUpdate() const {
    return _alwaysUpdate || _context->RequirementsMet();
}

void System::Update() {
    _world->ExpectMainThread();
    if (!ShouldUpdate()) {
        return;
    }
    // Writes during this update carry this version; everything after it carries a higher one, so
    // "changed since my last update" never misses a write.
    _world->AdvanceChangeVersion();
    const uint32_t version = _world->GetChangeVersion();
    OnUpdate(*_context);
    _context->FinishUpdate(version);
    _world->AdvanceChangeVersion();
}

} // namespace engine
