#pragma once

#include "engine/ecs/Chunk.h"
#include "engine/ecs/ComponentType.h"

#include <memory>
#include <span>
#include <vector>

namespace engine {

/// Where one component type sits in the chunks of an archetype.
struct Column {
    ComponentTypeId Type = 0;
    ComponentKind Kind = ComponentKind::Data; // Data or Buffer
    uint32_t Offset = 0;                      // from the start of a chunk
    uint32_t Size = 0;                        // bytes per entity
};

/// Where a column's rows start in a chunk of its archetype.
inline std::byte* ColumnStart(const Chunk& chunk, const Column& column) {
    return chunk.Data + column.Offset;
}

/// Where one row of a column is in a chunk of its archetype.
inline std::byte* ColumnRow(const Chunk& chunk, const Column& column, int row) {
    return ColumnStart(chunk, column) + static_cast<size_t>(column.Size) * static_cast<size_t>(row);
}

/// The set of entities that have exactly the same component types, stored in chunks of one
/// layout. Owned by the World; main thread only, except that jobs read chunks between sync points.
class Archetype {
public:
    /// Lays out the chunks for the given component types (sorted, unique).
    Archetype(std::vector<ComponentTypeId> types, int index);

    Archetype(const Archetype&) = delete;
    Archetype& operator=(const Archetype&) = delete;

    std::span<const ComponentTypeId> GetTypes() const { return _types; }

    bool Has(ComponentTypeId type) const { return type < _slots.size() && _slots[type] != ABSENT; }

    /// The column of a data or buffer type, or -1 when the type has none here.
    int GetColumnIndex(ComponentTypeId type) const {
        return type < _slots.size() && _slots[type] >= 0 ? _slots[type] : -1;
    }

    /// Position of a shared type among this archetype's shared types, or -1.
    int GetSharedIndex(ComponentTypeId type) const {
        return type < _slots.size() && _slots[type] <= SHARED_BASE ? SHARED_BASE - _slots[type]
                                                                   : -1;
    }

    std::span<const Column> GetColumns() const { return _columns; }

    std::span<const ComponentTypeId> GetSharedTypes() const { return _sharedTypes; }

    /// Entities per chunk.
    int GetChunkCapacity() const { return _capacity; }

    /// Creation order among the world's archetypes (selections visit archetypes in this order).
    int GetIndex() const { return _index; }

    bool IsTemplate() const { return _isTemplate; }

    bool IsDisabled() const { return _isDisabled; }

    int GetEntityCount() const { return _entityCount; }

    /// The chunks, in the order selections visit them.
    std::span<Chunk* const> GetChunks() const { return _chunkList; }

    /// Bits of the world's component watches whose type this archetype holds.
    uint32_t WatchMask = 0;

private:
    friend class World;

    static constexpr int16_t ABSENT = -1;
    static constexpr int16_t TAG = -2;
    static constexpr int16_t SHARED_BASE = -3; // shared index i is stored as SHARED_BASE - i

    struct Edge {
        ComponentTypeId Type;
        Archetype* Target;
    };

    std::vector<ComponentTypeId> _types;
    std::vector<int16_t> _slots; // by type id: column index, TAG, SHARED_BASE - i, or ABSENT
    std::vector<Column> _columns;
    std::vector<ComponentTypeId> _sharedTypes;
    int _capacity = 0;
    int _index = 0;
    bool _isTemplate = false;
    bool _isDisabled = false;
    int _entityCount = 0;

    std::vector<std::unique_ptr<Chunk>> _chunks; // owning, same order as _chunkList
    std::vector<Chunk*> _chunkList;
    std::vector<Chunk*> _notFull;
    std::vector<Edge> _addEdges;
    std::vector<Edge> _removeEdges;
};

} // namespace engine
