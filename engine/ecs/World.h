#pragma once

#include "engine/core/Assert.h"
#include "engine/ecs/Archetype.h"
#include "engine/ecs/Chunk.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/ComponentType.h"
#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/EntityRecord.h"
#include "engine/ecs/SelectionDesc.h"
#include "engine/ecs/StateStream.h"
#include "engine/jobs/JobHandle.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

class Selection;
class System;

/// An entity gained or lost a watched component (destruction counts as losing it).
struct ComponentEvent {
    Entity Target;
    bool Added = false;
};

/// Names a component watch of a world.
using WatchId = int;

/// A selection's description with the archetypes that match it, kept up to date by the world as
/// archetypes appear. Owned by the world.
struct SelectionQuery {
    SelectionDesc Desc;
    std::vector<Archetype*> Archetypes; // in archetype creation order
};

/// The memory one entity costs in its archetype.
struct EntityMemory {
    int ComponentBytes = 0; // its columns in the chunk
    int OverheadBytes = 0;  // handle column, chunk slack and its record in the entity table

    int GetTotal() const { return ComponentBytes + OverheadBytes; }
};

/// A component type and a pointer to its value (null for tags), for making entities whole.
struct ComponentValue {
    ComponentTypeId Type = 0;
    const void* Value = nullptr;
};

/// An entity world: entities in archetype chunks, the selections over them, the jobs that work on
/// them and the systems that schedule those jobs.
///
/// Threading contract: everything here is for the main thread. Structural changes (creating and
/// destroying entities, adding and removing components, changing shared values) first complete
/// every job the world knows of, and are refused while a main-thread ForEach runs. Component access
/// on the main thread completes the jobs that write the component (and, for writing, those that
/// read it). Jobs reach components only through their selection, lookups and buffers handed to
/// them.
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // [Entities]

    /// Makes an entity with no components.
    Entity CreateEntity();

    /// Makes an entity with these components (tags by their empty value).
    template <class... Ts>
    Entity CreateEntity(const Ts&... components) {
        const std::array<ComponentValue, sizeof...(Ts)> values{
            ComponentValue{TypeIdOf<Ts>(), ValuePointer(components)}...};
        return CreateEntityRaw(values);
    }

    /// Makes an entity from the given components, in any order.
    Entity CreateEntityRaw(std::span<const ComponentValue> components);

    /// Makes a copy of source with every component except the template mark (buffers deep-copied,
    /// shared values shared). Null when source is stale.
    Entity Instantiate(Entity source);

    /// Makes count copies of source into out (null handles when source is stale).
    void Instantiate(Entity source, std::span<Entity> out);

    /// Destroys the entity; false (and nothing done) when the handle is stale or null.
    bool Destroy(Entity entity);

    /// True while the entity exists.
    bool Exists(Entity entity) const {
        return entity.Index >= 0 && static_cast<size_t>(entity.Index) < _records.size()
               && entity.Version > 0
               && _records[static_cast<size_t>(entity.Index)].Version == entity.Version;
    }

    int GetEntityCount() const { return _entityCount; }

    // [Components]

    template <class T>
    bool Has(Entity entity) const {
        return HasRaw(entity, TypeIdOf<T>());
    }

    /// Adds T to the entity, or sets its value when it has T already.
    template <class T>
    void AddComponent(Entity entity, const T& value = T{}) {
        static_assert(!BufferElementType<T>, "use AddBuffer for a dynamic buffer");
        AddComponentRaw(entity, TypeIdOf<T>(), ValuePointer(value));
    }

    template <class T>
    void RemoveComponent(Entity entity) {
        RemoveComponentRaw(entity, TypeIdOf<T>());
    }

    /// Sets the value of a component the entity has (a shared value moves it to other chunks).
    template <class T>
    void SetComponent(Entity entity, const T& value) {
        static_assert(!TagComponentType<T> && !BufferElementType<T>);
        SetComponentRaw(entity, TypeIdOf<T>(), &value);
    }

    /// The entity's T, or null when it is stale or lacks T. `TryGet<const T>` reads only;
    /// `TryGet<T>` marks the component written. Valid until the next structural change.
    template <class T>
    T* TryGet(Entity entity) {
        static_assert(
            !TagComponentType<
                T> && !SharedComponentType<std::remove_const_t<T>> && !BufferElementType<std::remove_const_t<T>>,
            "tags have no value; shared values and buffers have their own calls");
        constexpr bool write = !std::is_const_v<T>;
        return static_cast<T*>(GetComponentRaw(entity, TypeIdOf<T>(), write));
    }

    /// The entity's T; the entity must exist and have it.
    template <class T>
    T& Get(Entity entity) {
        T* component = TryGet<T>(entity);
        Expect(component != nullptr, "entity is stale or lacks the component");
        return *component;
    }

    /// Adds an empty dynamic buffer of T (emptying it when the entity has one) and returns it.
    template <class T>
    DynamicBuffer<T> AddBuffer(Entity entity) {
        AddComponentRaw(entity, TypeIdOf<T>(), nullptr);
        return GetBuffer<T>(entity);
    }

    /// The entity's buffer of T; invalid when it is stale or has none. `GetBuffer<const T>` reads.
    template <class T>
    DynamicBuffer<T> GetBuffer(Entity entity) {
        static_assert(BufferElementType<std::remove_const_t<T>>);
        constexpr bool write = !std::is_const_v<T>;
        return DynamicBuffer<T>(
            static_cast<detail::BufferHeader*>(GetComponentRaw(entity, TypeIdOf<T>(), write)));
    }

    /// The entity's shared T; the entity must have it.
    template <class T>
    const T& GetSharedComponent(Entity entity) const {
        static_assert(SharedComponentType<T>);
        const void* value = GetSharedRaw(entity, TypeIdOf<T>());
        Expect(value != nullptr, "entity is stale or lacks the shared component");
        return *static_cast<const T*>(value);
    }

    // [Lookups and selections]

    /// Access to T by entity for jobs; `ComponentLookup<const T>` reads only. The caller orders
    /// the jobs that use it (a system's context does that for it).
    template <class T>
    ComponentLookup<T> GetLookup() const {
        return ComponentLookup<T>(_records, _changeVersion);
    }

    /// Access to buffers of T by entity for jobs; `BufferLookup<const T>` reads only.
    template <class T>
    BufferLookup<T> GetBufferLookup() const {
        return BufferLookup<T>(_records, _changeVersion);
    }

    /// The entities that have Ts (`const T` read, `T` written); narrow it with With and Without.
    template <class... Ts>
    Selection Select();

    /// The entities that match desc.
    Selection Select(const SelectionDesc& desc);

    /// The cached query for a description (made on first use).
    SelectionQuery& GetQuery(const SelectionDesc& desc);

    // [Watches]

    /// Starts recording every entity that gains or loses T, beginning with an "added" event for
    /// each entity that has it now. For a layer that mirrors the world (physics bodies).
    template <class T>
    WatchId WatchComponent() {
        return WatchComponentRaw(TypeIdOf<T>());
    }

    WatchId WatchComponentRaw(ComponentTypeId type);

    /// The events of a watch since it was last cleared, in the order they happened.
    std::span<const ComponentEvent> GetWatchEvents(WatchId watch) const;

    void ClearWatchEvents(WatchId watch);

    // [Jobs]

    /// The jobs that must finish before a job with this access may run, combined with extra.
    JobHandle GetDependency(std::span<const ComponentTypeId> reads,
                            std::span<const ComponentTypeId> writes, const JobHandle& extra = {});

    /// Records a scheduled job's access, so that later work on those components waits for it.
    void RegisterJob(const JobHandle& job, std::span<const ComponentTypeId> reads,
                     std::span<const ComponentTypeId> writes);

    /// Waits for every job the world knows of (a sync point).
    void CompleteAllJobs();

    /// Waits for the jobs that write type (and, when write is true, also those that read it).
    void CompleteJobsOn(ComponentTypeId type, bool write);

    // [Time and change versions]

    /// Sets the frame's delta time in seconds (the frame loop does, before updating).
    void SetDeltaTime(float seconds) { _deltaTime = seconds; }

    float GetDeltaTime() const { return _deltaTime; }

    /// The version that writes are stamped with now; it grows around every system update.
    uint32_t GetChangeVersion() const { return _changeVersion; }

    void AdvanceChangeVersion() { ++_changeVersion; }

    // [Systems]

    /// Makes a system of type T, runs its OnCreate and adds it to its group.
    template <class T, class... Args>
    T& CreateSystem(Args&&... args) {
        auto system = std::make_unique<T>(std::forward<Args>(args)...);
        T& created = *system;
        AttachSystem(std::move(system), std::type_index(typeid(T)), detail::SavedName<T>());
        return created;
    }

    /// The system of type T, or null.
    template <class T>
    T* GetSystem() const {
        const auto found = _systemsByType.find(std::type_index(typeid(T)));
        return found != _systemsByType.end() ? static_cast<T*>(found->second) : nullptr;
    }

    /// The system of type T, made (as CreateSystem does) when there is none yet.
    template <class T>
    T& GetOrCreateSystem() {
        if (T* system = GetSystem<T>()) {
            return *system;
        }
        return CreateSystem<T>();
    }

    System* GetSystem(std::type_index type) const;

    /// Runs the begin-of-frame group: plays back what was recorded for the start of the frame.
    void UpdateInitialization();

    /// Runs the simulation group (the game's systems, transforms, end-of-simulation playback).
    void UpdateSimulation();

    /// Both groups in frame order (tests and tools that own no frame loop).
    void Update();

    // [Saved state]

    /// Writes the whole world after completing every job: the entity table (versions, free
    /// list), archetypes and chunks in their order with every column and change version, the
    /// shared-value slots, pending watch events, and each system's own fields and last update.
    /// Shared values themselves are not written (they hold pointers): a restore takes them from
    /// the world it restores into.
    Result<void> SaveState(std::vector<uint8_t>& out);

    /// Puts back what SaveState wrote into this world, which must have been built the same way
    /// (the same scene, so the same systems, watches, first archetypes and shared values). Entities
    /// that exist now are dropped. An error leaves the world unusable: throw it away.
    Result<void> RestoreState(std::span<const uint8_t> bytes);

    /// Recomputes one row's value of a data column from the row's other columns (found through
    /// the archetype's columns), into out; false when this archetype's rows cannot be recomputed.
    using ColumnDerivation = bool (*)(const Archetype& archetype, const Chunk& chunk, int row,
                                      void* out);

    /// Lets saved state leave out a column whose every row in a chunk the derivation recomputes
    /// bit for bit (a world matrix made from position and rotation): a restore recomputes it.
    /// Both worlds must set the same derivations.
    void SetColumnDerivation(ComponentTypeId type, ColumnDerivation derive);

    /// The live slot of type's shared values that equals value, or -1 (saved command buffers
    /// name shared values by slot).
    int32_t FindSharedSlot(ComponentTypeId type, const void* value) const;

    /// The shared value in a live slot, or null.
    const void* GetSharedSlotValue(ComponentTypeId type, int32_t slot) const;

    // [Inspection]

    EntityMemory GetEntityMemory(Entity entity) const;

    int GetArchetypeCount() const { return static_cast<int>(_archetypes.size()); }

    const Archetype* GetArchetype(Entity entity) const;

    // [Type-erased core: command buffers and the templates above]

    bool HasRaw(Entity entity, ComponentTypeId type) const;

    /// Adds a component (value null: zero, or an empty buffer) or sets it when present.
    void AddComponentRaw(Entity entity, ComponentTypeId type, const void* value);

    void RemoveComponentRaw(Entity entity, ComponentTypeId type);

    /// Sets a present component; false when the entity lacks it.
    bool SetComponentRaw(Entity entity, ComponentTypeId type, const void* value);

    /// A pointer to the entity's component (data or buffer header); null when stale or absent.
    void* GetComponentRaw(Entity entity, ComponentTypeId type, bool write);

    const void* GetSharedRaw(Entity entity, ComponentTypeId type) const;

    /// The value of a chunk's shared component at the archetype's shared index.
    const void* GetChunkShared(const Chunk& chunk, int sharedIndex) const;

    const std::vector<EntityRecord>& GetRecords() const { return _records; }

    /// Checks that the caller is on the world's thread and no main-thread iteration is running.
    void ExpectStructuralChangeAllowed() const;

    void ExpectMainThread() const;

    /// Main-thread iteration brackets: structural changes are refused inside.
    void BeginIteration() { ++_iterationDepth; }

    void EndIteration() { --_iterationDepth; }

private:
    struct TypeJobs {
        JobHandle Writer;
        std::vector<JobHandle> Readers;
    };

    struct SharedStore {
        std::vector<std::byte> Values;  // ValueSize bytes per slot
        std::vector<int32_t> RefCounts; // chunks using the slot; -1 for a free slot
        std::vector<int32_t> FreeSlots;
    };

    struct Watch {
        ComponentTypeId Type = 0;
        std::vector<ComponentEvent> Events;
    };

    template <class T>
    static const void* ValuePointer(const T& value) {
        if constexpr (TagComponentType<T>) {
            return nullptr;
        } else {
            return &value;
        }
    }

    void AttachSystem(std::unique_ptr<System> system, std::type_index type, std::string_view name);

    // Entities and rows.
    Entity AllocateEntity();
    void FreeEntity(int32_t index);

    EntityRecord& RecordOf(Entity entity) { return _records[static_cast<size_t>(entity.Index)]; }

    std::pair<Chunk*, int> AddRow(Archetype& archetype, const SharedKey& key, Entity entity);
    void RemoveRow(Chunk& chunk, int row);
    void MoveEntity(Entity entity, Archetype& target, const SharedKey& key,
                    ComponentTypeId addedType = 0, const void* addedValue = nullptr);
    void StampChunk(Chunk& chunk) const;

    // Archetypes and chunks.
    Archetype& GetArchetype(std::vector<ComponentTypeId> types);
    Archetype& GetArchetypeWith(Archetype& source, ComponentTypeId type);
    Archetype& GetArchetypeWithout(Archetype& source, ComponentTypeId type);
    std::unique_ptr<Chunk> NewChunk(Archetype& archetype);
    void GiveBackChunkMemory(std::byte* memory);
    Chunk& GetChunkWithSpace(Archetype& archetype, const SharedKey& key);
    void ReleaseChunk(Chunk& chunk);
    SharedKey KeyFor(const Archetype& target, const Archetype& source, const SharedKey& sourceKey,
                     ComponentTypeId changedType, int32_t changedValue) const;

    // Shared values.
    int32_t FindOrAddShared(ComponentTypeId type, const void* value);
    void RetainShared(ComponentTypeId type, int32_t slot);
    void ReleaseShared(ComponentTypeId type, int32_t slot);
    void SetSharedValue(Entity entity, ComponentTypeId type, const void* value);

    void NotifyWatches(Entity entity, uint32_t before, uint32_t after);

    // Saved state (WorldState.cpp).
    void SaveArchetype(StateWriter& out, const Archetype& archetype) const;
    enum class ColumnsKept : uint8_t {
        AllStored,
        Marked
    }; // as the saved world's mark says
    Result<void> RestoreArchetypes(StateReader& in, ColumnsKept kept);
    Result<void> RestoreChunk(StateReader& in, Archetype& archetype, ColumnsKept kept,
                              std::vector<std::pair<int32_t, Chunk*>>& notFull);
    Result<void> RestoreSharedStores(StateReader& in);
    Result<void> RestoreSystems(StateReader& in);
    void DropAllEntities();

    std::vector<EntityRecord> _records;
    std::vector<int32_t> _freeIndices; // reused last-freed first, so runs repeat exactly
    int _entityCount = 0;

    std::vector<std::unique_ptr<Archetype>> _archetypes;
    std::map<std::vector<ComponentTypeId>, Archetype*> _archetypesByTypes;
    Archetype* _emptyArchetype = nullptr;
    std::vector<std::byte*> _spareChunkMemory;
    std::vector<SharedStore> _sharedStores; // by type id

    std::vector<std::unique_ptr<SelectionQuery>> _queries;
    std::vector<Watch> _watches;
    std::vector<ColumnDerivation> _derivations; // by type id; null where there is none

    std::vector<TypeJobs> _typeJobs; // by type id
    std::vector<JobHandle> _otherJobs;
    bool _hasJobs = false;

    std::vector<std::unique_ptr<System>> _systems; // creation order
    std::unordered_map<std::type_index, System*> _systemsByType;

    float _deltaTime = 0.0f;
    uint32_t _changeVersion = 1;
    int _iterationDepth = 0;
    std::thread::id _mainThread;
};

} // namespace engine

// Select returns a Selection, whose templates need the complete World in turn.
#include "engine/ecs/Selection.h"
