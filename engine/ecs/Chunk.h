#pragma once

#include "engine/ecs/Entity.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class Archetype;

/// Size of one chunk of entity storage. Long enough that a loop over one column runs far past
/// the hardware prefetcher's start-up at each column of each chunk (with 16 KiB, iterating two
/// components cost twice a plain loop over two arrays; with 64 KiB it costs about 1.2 times).
inline constexpr int CHUNK_BYTES = 64 * 1024;

/// The most shared component types one archetype may hold.
inline constexpr int MAX_SHARED_PER_ARCHETYPE = 4;

/// The shared values of a chunk: for each shared type of its archetype (in type order), the index
/// of the value in the world's store of that type; -1 past the archetype's shared types.
struct SharedKey {
    std::array<int32_t, MAX_SHARED_PER_ARCHETYPE> Values{-1, -1, -1, -1};

    friend bool operator==(const SharedKey&, const SharedKey&) = default;
};

/// Up to CHUNK_BYTES of entities of one archetype, kept as struct-of-arrays: the entity handles
/// first, then one column per data or buffer component. Rows 0 .. Count-1 are in use; removing an
/// entity moves the last row into its place. Owned by its archetype; its layout never changes.
struct Chunk {
    Archetype* Owner = nullptr;
    std::byte* Data = nullptr; // CHUNK_BYTES, 64-byte aligned
    int32_t Count = 0;
    int32_t Capacity = 0;
    int32_t IndexInArchetype = -1;
    int32_t IndexInNotFull = -1; // position in the archetype's list of chunks with room, or -1
    SharedKey Shared;
    // Per column, the world's change version of the last write access; structural changes to the
    // chunk stamp every column.
    std::vector<uint32_t> ChangeVersions;
    uint32_t StructureVersion = 0; // last time rows were added, removed or moved

    Entity* GetEntities() const { return reinterpret_cast<Entity*>(Data); }

    bool IsFull() const { return Count == Capacity; }
};

} // namespace engine
