#pragma once

#include "engine/ecs/System.h"

#include <typeindex>
#include <vector>

namespace engine {

/// A system that updates other systems in order: by phase, then by their update-after and
/// update-before constraints among members of this group, then by creation order. Constraints
/// naming systems outside the group are ignored; a cycle is a programmer error.
class SystemGroup : public System {
public:
    /// Adds a member (the world does this when it makes a system of this group).
    void Add(System& system, std::type_index type);

    /// The members in update order.
    const std::vector<System*>& GetSystemsInOrder();

protected:
    SystemGroup();

    void OnUpdate(SystemContext& context) override;

private:
    struct Member {
        System* Target;
        std::type_index Type;
    };

    void Sort();

    std::vector<Member> _members; // creation order
    std::vector<System*> _order;
    bool _sorted = false;
};

/// The group updated at the start of the frame: begin-of-frame command-buffer playback.
class InitializationGroup final : public SystemGroup {
public:
    InitializationGroup() { UpdateInNoGroup(); }
};

/// The group of the game's entity systems, the transforms and end-of-simulation playback.
class SimulationGroup final : public SystemGroup {
public:
    SimulationGroup() { UpdateInNoGroup(); }
};

} // namespace engine
