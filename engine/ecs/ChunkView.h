#pragma once

#include "engine/core/Assert.h"
#include "engine/ecs/Archetype.h"
#include "engine/ecs/Chunk.h"
#include "engine/ecs/ComponentType.h"
#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/SelectionDesc.h"

#include <array>
#include <span>
#include <type_traits>

namespace engine {

/// One chunk of a selection, as chunk-level work sees it: its entities and the columns the
/// selection gave access to. Reading a column the selection does not read, or writing one it does
/// not write, is a programmer error. Valid while the work runs.
class ChunkView {
public:
    ChunkView(Chunk& chunk, const SelectionDesc& desc,
              const std::array<const void*, MAX_SHARED_PER_ARCHETYPE>& shared, uint32_t version)
        : _chunk(&chunk)
        , _desc(&desc)
        , _shared(&shared)
        , _version(version) {}

    /// Entities in the chunk.
    int Count() const { return _chunk->Count; }

    std::span<const Entity> GetEntities() const {
        return {_chunk->GetEntities(), static_cast<size_t>(_chunk->Count)};
    }

    /// True when the chunk's entities have T.
    template <class T>
    bool Has() const {
        return _chunk->Owner->Has(TypeIdOf<T>());
    }

    /// The column of T (`const T` to read), one value per entity; empty when the chunk lacks T.
    /// Taking a writable column marks it changed, so work that skips a chunk leaves it unmarked.
    template <class T>
    std::span<T> GetComponents() const {
        using Value = std::remove_const_t<T>;
        static_assert(
            !TagComponentType<Value> && !BufferElementType<Value> && !SharedComponentType<Value>);
        const ComponentTypeId type = TypeIdOf<Value>();
        ExpectAccess(type, !std::is_const_v<T>);
        const int index = _chunk->Owner->GetColumnIndex(type);
        if (index < 0) {
            return {};
        }
        MarkWritten<T>(index);
        const Column& column = _chunk->Owner->GetColumns()[static_cast<size_t>(index)];
        return {reinterpret_cast<T*>(_chunk->Data + column.Offset),
                static_cast<size_t>(_chunk->Count)};
    }

    /// The buffer of T of the entity at row (`const T` to read).
    template <class T>
    DynamicBuffer<T> GetBuffer(int row) const {
        using Element = std::remove_const_t<T>;
        const ComponentTypeId type = TypeIdOf<Element>();
        ExpectAccess(type, !std::is_const_v<T>);
        const int index = _chunk->Owner->GetColumnIndex(type);
        if (index < 0) {
            return {};
        }
        MarkWritten<T>(index);
        const Column& column = _chunk->Owner->GetColumns()[static_cast<size_t>(index)];
        return DynamicBuffer<T>(reinterpret_cast<detail::BufferHeader*>(
            _chunk->Data + column.Offset + static_cast<size_t>(column.Size) * row));
    }

    /// The chunk's value of shared component T; the chunk must have T.
    template <class T>
    const T& GetShared() const {
        static_assert(SharedComponentType<T>);
        const int index = _chunk->Owner->GetSharedIndex(TypeIdOf<T>());
        Expect(index >= 0, "the chunk lacks the shared component");
        return *static_cast<const T*>((*_shared)[static_cast<size_t>(index)]);
    }

    /// True when T's column may have been written, or rows changed, after sinceVersion (a system's
    /// previous update version): work can skip chunks nothing touched.
    template <class T>
    bool DidChange(uint32_t sinceVersion) const {
        const int index = _chunk->Owner->GetColumnIndex(TypeIdOf<T>());
        return index >= 0 && _chunk->ChangeVersions[static_cast<size_t>(index)] > sinceVersion;
    }

    /// True when entities entered, left or moved within the chunk after sinceVersion.
    bool DidStructureChange(uint32_t sinceVersion) const {
        return _chunk->StructureVersion > sinceVersion;
    }

    /// The change version that this work's writes carry.
    uint32_t GetVersion() const { return _version; }

private:
    template <class T>
    void MarkWritten(int index) const {
        if constexpr (!std::is_const_v<T>) {
            _chunk->ChangeVersions[static_cast<size_t>(index)] = _version;
        }
    }

    void ExpectAccess(ComponentTypeId type, bool write) const {
        Expect(write ? _desc->Writes(type) : _desc->ReadsOrWrites(type),
               write ? "chunk work writes a component its selection does not write"
                     : "chunk work reads a component its selection does not access");
    }

    Chunk* _chunk;
    const SelectionDesc* _desc;
    const std::array<const void*, MAX_SHARED_PER_ARCHETYPE>* _shared;
    uint32_t _version;
};

} // namespace engine
