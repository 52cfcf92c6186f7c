/*
 * Turns a selection's query into work on chunks. Narrowing or widening a selection copies its
 * description and asks the world for the matching query, leaving the original unchanged. Running
 * work first flattens the query's archetypes and chunks into a list of tasks, which is then walked
 * at once on the main thread or moved into a job. Counting, listing entities and building tasks
 * all follow the same archetype and chunk order, so indices agree between them.
 */
#include "engine/ecs/Selection.h"

namespace engine {

namespace detail {

// Marks whole columns, whether or not the work ends up changing a value.
void StampWrites(Chunk& chunk, const SelectionDesc& desc, uint32_t version) {
    for (const ComponentTypeId type : desc.Written) {
        const int index = chunk.Owner->GetColumnIndex(type);
        // An optional written component may be absent from this chunk's archetype, which gives a
        // negative index.
        if (index >= 0) {
            chunk.ChangeVersions[static_cast<size_t>(index)] = version;
        }
    }
}

} // namespace detail

Selection Selection::Rebuilt(const SelectionDesc& desc) const {
    return Selection(*_world, _world->GetQuery(desc), _owner);
}

Selection Selection::IncludeTemplates() const {
    SelectionDesc desc = _query->Desc;
    desc.IncludeTemplates();
    return Rebuilt(desc);
}

Selection Selection::IncludeDisabled() const {
    SelectionDesc desc = _query->Desc;
    desc.IncludeDisabled();
    return Rebuilt(desc);
}

int Selection::Count() const {
    int count = 0;
    for (const Archetype* archetype : _query->Archetypes) {
        count += archetype->GetEntityCount();
    }
    return count;
}

std::vector<Entity> Selection::GetEntities() const {
    _world->ExpectMainThread();
    std::vector<Entity> entities;
    // Count sums the same archetypes, so the loop below should fill the vector without
    // reallocating.
    entities.reserve(static_cast<size_t>(Count()));
    for (const Archetype* archetype : _query->Archetypes) {
        for (const Chunk* chunk : archetype->GetChunks()) {
            entities.insert(entities.end(), chunk->GetEntities(),
                            chunk->GetEntities() + chunk->Count);
        }
    }
    return entities;
}

std::vector<detail::ChunkTask> Selection::CollectChunks() const {
    std::vector<detail::ChunkTask> tasks;
    int first = 0;
    for (const Archetype* archetype : _query->Archetypes) {
        const size_t sharedCount = archetype->GetSharedTypes().size();
        for (Chunk* chunk : archetype->GetChunks()) {
            detail::ChunkTask& task = tasks.emplace_back();
            task.Target = chunk;
            // Running total of the entities in earlier chunks: chunks of 3, 5 and 2 entities start
            // at 0, 3 and 8.
            task.FirstIndex = first;
            for (size_t i = 0; i < sharedCount; ++i) {
                // Slot i follows the archetype's shared type order, which ParamAccess relies on
                // when it looks up a value by GetSharedIndex. Slots past sharedCount stay null.
                task.Shared[i] = _world->GetChunkShared(*chunk, static_cast<int>(i));
            }
            first += chunk->Count;
        }
    }
    return tasks;
}

void Selection::CompleteConflictingJobs() const {
    _world->ExpectMainThread();
    for (const ComponentTypeId type : _query->Desc.Reads) {
        _world->CompleteJobsOn(type, false);
    }
    // The flag asks for written access, which conflicts with jobs that merely read the type as
    // well as with those that write it.
    for (const ComponentTypeId type : _query->Desc.Written) {
        _world->CompleteJobsOn(type, true);
    }
}

void Selection::NoteUse() const {
    if (_owner != nullptr) {
        detail::NoteSelectionUsed(*_owner, *_query);
    }
}

JobHandle Selection::ScheduleTasks(TaskRunner runner, const JobHandle& dependency) const {
    _world->ExpectMainThread();
    const SelectionDesc& desc = _query->Desc;
    // Asked for before this job is registered, so it covers only earlier work and the caller's
    // dependency.
    const JobHandle after = _world->GetDependency(desc.Reads, desc.Written, dependency);
    // Chunk pointers and first indices are fixed here, not when the job runs, so chunks must keep
    // their place and entity counts until it finishes.
    std::vector<detail::ChunkTask> tasks = CollectChunks();
    if (tasks.empty()) {
        return after; // nothing to do; later work still waits for what this would have
    }
    // The job keeps this pointer rather than a copy of the description, so the query must outlive
    // it.
    const SelectionQuery* query = _query;
    const uint32_t version = _world->GetChangeVersion();
    const JobHandle job =
        JobSystem::Schedule([runner = std::move(runner), tasks = std::move(tasks), query,
                             version]() mutable { runner(tasks, query->Desc, version); },
                            after);
    // Makes later work on the same types wait for this job; without it, they could touch the
    // columns at the same time.
    _world->RegisterJob(job, desc.Reads, desc.Written);
    return job;
}

} // namespace engine
