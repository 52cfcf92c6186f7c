/*
 * Runs member systems in an order worked out from their phases, constraints and creation order.
 * Adding a member marks the order as outdated, and the next request for it sorts again, so a batch
 * of additions costs one sort. Groups are systems themselves, so a group's update calls its
 * members' updates in turn.
 */
#include "engine/ecs/SystemGroup.h"

#include "engine/core/Assert.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <string>

namespace engine {

SystemGroup::SystemGroup() {
    // The group always runs; its members decide for themselves whether to update.
    SetAlwaysUpdate(true);
}

void SystemGroup::Add(System& system, std::type_index type) {
    _members.push_back({&system, type});
    _sorted = false;
}

// The reference is to the group's own list, which the next sort rewrites.
const std::vector<System*>& SystemGroup::GetSystemsInOrder() {
    if (!_sorted) {
        Sort();
    }
    return _order;
}

void SystemGroup::OnUpdate(SystemContext& context) {
    (void)context;
    // Copied: a member's update may create systems, which re-sorts the group for the next frame.
    const std::vector<System*> order = GetSystemsInOrder();
    for (System* system : order) {
        system->Update();
    }
}

void SystemGroup::Sort() {
    const size_t count = _members.size();
    // Gives -1 for a type outside the group, and the constraint naming it is then skipped.
    const auto indexOf = [this](std::type_index type) {
        for (size_t i = 0; i < _members.size(); ++i) {
            if (_members[i].Type == type) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    std::vector<std::vector<size_t>> successors(count);
    std::vector<int> waiting(count, 0);
    // waiting[after] counts the unplaced members that must come first. The same pair declared from
    // both sides adds two edges and counts twice, but placing the earlier member takes both away
    // again.
    const auto addEdge = [&](size_t before, size_t after) {
        Expect(_members[before].Target->GetPhase() <= _members[after].Target->GetPhase(),
               "an update-after constraint contradicts the systems' phases");
        successors[before].push_back(after);
        ++waiting[after];
    };
    for (size_t i = 0; i < count; ++i) {
        for (const std::type_index& other : _members[i].Target->GetUpdateAfter()) {
            if (const int j = indexOf(other); j >= 0) {
                addEdge(static_cast<size_t>(j), i);
            }
        }
        for (const std::type_index& other : _members[i].Target->GetUpdateBefore()) {
            if (const int j = indexOf(other); j >= 0) {
                addEdge(i, static_cast<size_t>(j));
            }
        }
    }
    // Repeatedly take the ready member of the earliest phase, oldest first.
    _order.clear();
    std::vector<bool> placed(count, false);
    for (size_t step = 0; step < count; ++step) {
        int next = -1;
        for (size_t i = 0; i < count; ++i) {
            if (placed[i] || waiting[i] > 0) {
                continue;
            }
            // The strict comparison keeps the oldest member on a tie. Take member 0 in Late and
            // members 1 and 2 in Normal, with 1 after 2: 2 goes first, which frees 1, and 0 comes
            // last.
            if (next < 0
                || _members[i].Target->GetPhase()
                       < _members[static_cast<size_t>(next)].Target->GetPhase()) {
                next = static_cast<int>(i);
            }
        }
        // Members remain but each still waits for another, which happens only in a cycle or behind
        // one.
        if (next < 0) {
            std::string names;
            for (size_t i = 0; i < count; ++i) {
                if (!placed[i]) {
                    names += std::string(names.empty() ? "" : ", ")
                             + std::string(_members[i].Target->GetName());
                }
            }
            LogError("Systems", "update order of {} has a cycle among: {}", GetName(), names);
            Expect(false, "systems' update-after constraints form a cycle");
            // Without asserts: the rest in creation order, so that every system still runs.
            for (size_t i = 0; i < count; ++i) {
                if (!placed[i]) {
                    _order.push_back(_members[i].Target);
                }
            }
            break;
        }
        placed[static_cast<size_t>(next)] = true;
        _order.push_back(_members[static_cast<size_t>(next)].Target);
        for (const size_t after : successors[static_cast<size_t>(next)]) {
            --waiting[after];
        }
    }
    _sorted = true;
}

} // namespace engine
