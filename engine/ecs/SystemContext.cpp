/*
 * Gathers what a system reads and writes as it makes selections and lookups, and turns that into
 * job dependencies and an answer to whether it should update. Access is noted when a selection is
 * made, but the selection counts as required once it is used or passed to RequireForUpdate.
 */
#include "engine/ecs/SystemContext.h"

#include "engine/jobs/JobSystem.h"

#include <algorithm>

namespace engine {

namespace detail {

void NoteSelectionUsed(SystemContext& owner, SelectionQuery& query) {
    owner.NoteUsed(query);
}

} // namespace detail

namespace {

void AddSorted(std::vector<ComponentTypeId>& list, ComponentTypeId type) {
    const auto at = std::lower_bound(list.begin(), list.end(), type);
    if (at == list.end() || *at != type) {
        list.insert(at, type);
    }
}

} // namespace

Selection SystemContext::Select(const SelectionDesc& desc) {
    SelectionQuery& query = _world->GetQuery(desc);
    NoteAccess(desc);
    return Selection(*_world, query, this);
}

void SystemContext::RequireForUpdate(const Selection& selection) {
    NoteUsed(_world->GetQuery(selection.GetDesc()));
}

void SystemContext::NoteUsed(SelectionQuery& query) {
    // Comparing addresses is enough, since the world returns the same query object for equal
    // descriptions.
    if (std::find(_required.begin(), _required.end(), &query) == _required.end()) {
        _required.push_back(&query);
        NoteAccess(query.Desc);
    }
}

bool SystemContext::RequirementsMet() const {
    if (_required.empty()) {
        return true;
    }
    // One matching entity in one required query is enough; the queries are alternatives.
    for (const SelectionQuery* query : _required) {
        for (const Archetype* archetype : query->Archetypes) {
            if (archetype->GetEntityCount() > 0) {
                return true;
            }
        }
    }
    return false;
}

JobHandle SystemContext::Dependency() {
    return _world->GetDependency(_reads, _writes, _dependency);
}

void SystemContext::SetDependency(const JobHandle& job) {
    _dependency = job;
    // The job is registered under the access noted so far, so selections and lookups have to be
    // made before this call.
    _world->RegisterJob(job, _reads, _writes);
}

void SystemContext::CompleteDependency() {
    JobSystem::Complete(_dependency);
}

void SystemContext::NoteAccess(ComponentTypeId type, bool write) {
    // A type sits in one list at most, and writing wins. Reading type 4 and then writing it moves
    // 4 from _reads to _writes; a later read of 4 changes nothing.
    if (write) {
        AddSorted(_writes, type);
        const auto read = std::lower_bound(_reads.begin(), _reads.end(), type);
        if (read != _reads.end() && *read == type) {
            _reads.erase(read);
        }
    } else if (!std::binary_search(_writes.begin(), _writes.end(), type)) {
        AddSorted(_reads, type);
    }
}

void SystemContext::NoteAccess(const SelectionDesc& desc) {
    for (const ComponentTypeId type : desc.Reads) {
        NoteAccess(type, false);
    }
    for (const ComponentTypeId type : desc.Written) {
        NoteAccess(type, true);
    }
}

} // namespace engine
