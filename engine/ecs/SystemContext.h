#pragma once

#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Selection.h"
#include "engine/ecs/SelectionDesc.h"
#include "engine/ecs/World.h"
#include "engine/jobs/JobHandle.h"

#include <type_traits>
#include <vector>

namespace engine {

/// What a system's OnCreate and OnUpdate work with: its world, the frame's delta time, selections
/// and lookups that remember what the system accesses, and the system's dependency chain.
///
/// Dependency() combines the system's last job with the jobs elsewhere that use the components
/// this system has selected or looked up; pass it to every job the system schedules and give the
/// last one back with SetDependency, so that the system's jobs run in order and other systems'
/// jobs on the same components wait for them.
class SystemContext {
public:
    explicit SystemContext(World& world)
        : _world(&world) {}

    SystemContext(const SystemContext&) = delete;
    SystemContext& operator=(const SystemContext&) = delete;

    World& GetWorld() const { return *_world; }

    /// The world's delta time of this frame, in seconds.
    float DeltaTime() const { return _world->GetDeltaTime(); }

    /// A selection owned by this system (`const T` read, `T` written). Once it is used (or passed
    /// to RequireForUpdate), the system updates only in frames where one of its selections matches.
    template <class... Ts>
    Selection Select() {
        return Select(SelectionDesc::Of<Ts...>());
    }

    Selection Select(const SelectionDesc& desc);

    /// A lookup by entity for this system's jobs (`const T` reads only).
    template <class T>
    ComponentLookup<T> GetLookup() {
        NoteAccess(TypeIdOf<T>(), !std::is_const_v<T>);
        return _world->GetLookup<T>();
    }

    /// A buffer lookup by entity for this system's jobs (`const T` reads only).
    template <class T>
    BufferLookup<T> GetBufferLookup() {
        NoteAccess(TypeIdOf<T>(), !std::is_const_v<T>);
        return _world->GetBufferLookup<T>();
    }

    /// Makes the system update only in frames where this (or another required) selection matches
    /// something. Call it in OnCreate to have the very first update skipped as well.
    void RequireForUpdate(const Selection& selection);

    /// What this system's next job must wait for.
    JobHandle Dependency();

    /// Records the system's latest job: later jobs of this system and other systems' jobs on the
    /// same components wait for it.
    void SetDependency(const JobHandle& job);

    /// Waits, on the main thread, for the system's jobs and the jobs they wait for.
    void CompleteDependency();

    /// The world's change version at this system's previous update (0 before the first): chunk
    /// work skips chunks whose components did not change since.
    uint32_t GetLastUpdateVersion() const { return _lastUpdateVersion; }

    /// True when the system has no required selection or one of them matches an entity.
    bool RequirementsMet() const;

    /// Called by selections when they are used; registers them as required and their access.
    void NoteUsed(SelectionQuery& query);

    /// Called by the system around each update.
    void FinishUpdate(uint32_t version) { _lastUpdateVersion = version; }

private:
    void NoteAccess(ComponentTypeId type, bool write);
    void NoteAccess(const SelectionDesc& desc);

    World* _world;
    JobHandle _dependency;
    std::vector<ComponentTypeId> _reads;  // sorted
    std::vector<ComponentTypeId> _writes; // sorted
    std::vector<SelectionQuery*> _required;
    uint32_t _lastUpdateVersion = 0;
};

} // namespace engine
