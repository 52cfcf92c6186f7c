#pragma once

#include "engine/core/Assert.h"
#include "engine/ecs/Archetype.h"
#include "engine/ecs/ComponentType.h"
#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/EntityRecord.h"

#include <atomic>
#include <type_traits>
#include <vector>

namespace engine {

namespace detail {

// Finds an entity's column value (data or buffer header); null when stale or absent. Marks the
// chunk's column written when version is not 0.
inline std::byte* LookUp(const std::vector<EntityRecord>& records, Entity entity,
                         ComponentTypeId type, uint32_t writeVersion) {
    if (entity.Index < 0 || static_cast<size_t>(entity.Index) >= records.size()
        || entity.Version <= 0) {
        return nullptr;
    }
    const EntityRecord& record = records[static_cast<size_t>(entity.Index)];
    if (record.Version != entity.Version) {
        return nullptr;
    }
    Chunk& chunk = *record.Location;
    const int index = chunk.Owner->GetColumnIndex(type);
    if (index < 0) {
        return nullptr;
    }
    if (writeVersion != 0) {
        // Several workers may write entities of one chunk through a lookup at once.
        std::atomic_ref<uint32_t>(chunk.ChangeVersions[static_cast<size_t>(index)])
            .store(writeVersion, std::memory_order_relaxed);
    }
    const Column& column = chunk.Owner->GetColumns()[static_cast<size_t>(index)];
    return chunk.Data + column.Offset
           + static_cast<size_t>(column.Size) * static_cast<size_t>(record.Row);
}

inline bool LookUpChanged(const std::vector<EntityRecord>& records, Entity entity,
                          ComponentTypeId type, uint32_t sinceVersion) {
    if (entity.Index < 0 || static_cast<size_t>(entity.Index) >= records.size()
        || entity.Version <= 0) {
        return true;
    }
    const EntityRecord& record = records[static_cast<size_t>(entity.Index)];
    if (record.Version != entity.Version) {
        return true;
    }
    const Chunk& chunk = *record.Location;
    const int index = chunk.Owner->GetColumnIndex(type);
    return index < 0 || chunk.ChangeVersions[static_cast<size_t>(index)] > sinceVersion;
}

inline bool LookUpHas(const std::vector<EntityRecord>& records, Entity entity,
                      ComponentTypeId type) {
    if (entity.Index < 0 || static_cast<size_t>(entity.Index) >= records.size()
        || entity.Version <= 0) {
        return false;
    }
    const EntityRecord& record = records[static_cast<size_t>(entity.Index)];
    return record.Version == entity.Version && record.Location->Owner->Has(type);
}

} // namespace detail

/// Reads (ComponentLookup<const T>) or writes (ComponentLookup<T>) a component of any entity by
/// its handle, from a job or the main thread. Copy it into a job by value. Valid until the next
/// structural change of its world; the job that uses it must be ordered against other work on T
/// (take it from a system's context, or pass the dependencies yourself).
template <class T>
class ComponentLookup {
public:
    using Value = std::remove_const_t<T>;

    ComponentLookup() = default;

    ComponentLookup(const std::vector<EntityRecord>& records, uint32_t version)
        : _records(&records)
        , _type(TypeIdOf<Value>())
        , _version(std::is_const_v<T> ? 0 : version) {}

    /// True while the entity exists.
    bool Exists(Entity entity) const {
        return entity.Index >= 0 && static_cast<size_t>(entity.Index) < _records->size()
               && entity.Version > 0
               && (*_records)[static_cast<size_t>(entity.Index)].Version == entity.Version;
    }

    /// True when the entity exists and has T (tags included).
    bool Has(Entity entity) const { return detail::LookUpHas(*_records, entity, _type); }

    /// The entity's T, or null when it is stale or lacks T.
    T* TryGet(Entity entity) const requires(
        !TagComponentType<Value> && !BufferElementType<Value> && !SharedComponentType<Value>) {
        return reinterpret_cast<T*>(detail::LookUp(*_records, entity, _type, _version));
    }

    /// True when the entity's T (in its chunk) may have been written after sinceVersion, or the
    /// entity is stale or lacks T: what depends on it must be recomputed.
    bool DidChange(Entity entity, uint32_t sinceVersion) const {
        return detail::LookUpChanged(*_records, entity, _type, sinceVersion);
    }

private:
    const std::vector<EntityRecord>* _records = nullptr;
    ComponentTypeId _type = 0;
    uint32_t _version = 0; // stamp for writes; 0 for a read-only lookup
};

/// Reads (BufferLookup<const T>) or writes (BufferLookup<T>) dynamic buffers of T by entity, with
/// the same rules as ComponentLookup.
template <class T>
class BufferLookup {
public:
    using Element = std::remove_const_t<T>;

    BufferLookup() = default;

    BufferLookup(const std::vector<EntityRecord>& records, uint32_t version)
        : _records(&records)
        , _type(TypeIdOf<Element>())
        , _version(std::is_const_v<T> ? 0 : version) {}

    bool Has(Entity entity) const { return detail::LookUpHas(*_records, entity, _type); }

    /// The entity's buffer; invalid when the entity is stale or has none.
    DynamicBuffer<T> TryGet(Entity entity) const {
        return DynamicBuffer<T>(reinterpret_cast<detail::BufferHeader*>(
            detail::LookUp(*_records, entity, _type, _version)));
    }

private:
    const std::vector<EntityRecord>* _records = nullptr;
    ComponentTypeId _type = 0;
    uint32_t _version = 0;
};

} // namespace engine
