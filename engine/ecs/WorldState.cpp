// The saved state of an entity world: everything the next frames read, so that a restored world
// goes on exactly as the saved one (same entity indices for new entities, same chunk order for
// selections and playback, same change versions for "changed since").
#include "engine/ecs/System.h"
#include "engine/ecs/World.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

constexpr uint32_t WORLD_STATE_MARK = 0x57524c32; // "WRL2": each data column says how it is kept
// SaveState never writes this mark, but RestoreState still accepts it and then reads each data
// column as plain bytes, without a leading COLUMN_STORED or COLUMN_DERIVED byte.
constexpr uint32_t WORLD_STATE_MARK_ALL_STORED = 0x57524c44; // "WRLD": saved before that
constexpr size_t MAX_SYSTEM_NAME_BYTES = 512;

std::span<const uint8_t> AsBytes(const void* data, size_t size) {
    return {static_cast<const uint8_t*>(data), size};
}

std::span<uint8_t> AsWritableBytes(void* data, size_t size) {
    return {static_cast<uint8_t*>(data), size};
}

// Whether every row of the chunk's column is what derive makes of its other columns; scratch
// holds a row's recomputed value.
bool IsDerived(World::ColumnDerivation derive, const Archetype& archetype, const Chunk& chunk,
               const Column& column, std::vector<std::byte>& scratch) {
    // A type with no derivation can't be recomputed, so its column has to be stored.
    if (derive == nullptr) {
        return false;
    }
    scratch.resize(column.Size);
    for (int row = 0; row < chunk.Count; ++row) {
        // One row that fails to derive or differs is enough to store the whole column. The
        // comparison is by bytes, not by meaning: a float of -0.0 against a recomputed 0.0 counts
        // as different, so a restored row is bit for bit the saved one.
        if (!derive(archetype, chunk, row, scratch.data())
            || std::memcmp(scratch.data(), ColumnRow(chunk, column, row), column.Size) != 0) {
            return false;
        }
    }
    return true;
}

// These two values are written into saves by SaveArchetype and read back by RestoreChunk, so
// changing them would make existing saves unreadable.
constexpr uint8_t COLUMN_STORED = 0;
constexpr uint8_t COLUMN_DERIVED = 1;

} // namespace

// The table serves both directions: SaveArchetype uses it to leave columns out, RestoreChunk to
// fill them again. A world that restores a save with derived columns therefore needs the same
// derivations set before RestoreState runs. Passing null turns derivation off for the type.
void World::SetColumnDerivation(ComponentTypeId type, ColumnDerivation derive) {
    // The table is indexed by type id and grows on demand. Setting type 7 in a table of 3 resizes
    // it to 8, and ids 3 to 6 stay null, which means "always stored".
    if (_derivations.size() <= type) {
        _derivations.resize(static_cast<size_t>(type) + 1, nullptr);
    }
    _derivations[type] = derive;
}

// [Saving]

Result<void> World::SaveState(std::vector<uint8_t>& out) {
    // The sections below have no tags, so RestoreState must read them in exactly this order: type
    // table, entity table, archetypes, shared stores, watches, systems. Jobs are finished first so
    // that none is still writing to a chunk while it is copied.
    ExpectStructuralChangeAllowed();
    CompleteAllJobs();
    StateWriter writer(out);
    writer.Put(WORLD_STATE_MARK);
    // The table goes ahead of every type id in the save, because the reader needs it before its
    // first GetType call.
    writer.PutTypeTable();
    writer.Put(_changeVersion);
    writer.Put(static_cast<int32_t>(_entityCount));
    writer.Put(static_cast<uint64_t>(_records.size()));
    for (const EntityRecord& record : _records) {
        writer.Put(record.Version);
    }
    // The free list is saved in its order, since that order decides which index a new entity gets
    // next.
    writer.PutVector(_freeIndices);

    writer.Put(static_cast<uint32_t>(_archetypes.size()));
    for (const auto& archetype : _archetypes) {
        SaveArchetype(writer, *archetype);
    }

    writer.Put(static_cast<uint32_t>(_sharedStores.size()));
    for (size_t type = 0; type < _sharedStores.size(); ++type) {
        writer.Put(static_cast<uint16_t>(type));
        // Only the counts and free slots are saved, not the values themselves. RestoreSharedStores
        // takes the values from the world being restored into, slot by slot.
        writer.PutVector(_sharedStores[type].RefCounts);
        writer.PutVector(_sharedStores[type].FreeSlots);
    }

    writer.Put(static_cast<uint32_t>(_watches.size()));
    for (const Watch& watch : _watches) {
        writer.Put(watch.Type);
        writer.Put(static_cast<uint64_t>(watch.Events.size()));
        for (const ComponentEvent& event : watch.Events) {
            writer.Put(event.Target);
            writer.Put(static_cast<uint8_t>(event.Added ? 1 : 0));
        }
    }

    writer.Put(static_cast<uint32_t>(_systems.size()));
    std::vector<uint8_t> own;
    for (const auto& system : _systems) {
        // Each system writes to a separate buffer first, so that its byte count can go in front of
        // its bytes. On restore that count confines the system to its own part of the save.
        own.clear();
        StateWriter systemWriter(own);
        if (Result<void> saved = system->SaveState(systemWriter); !saved) {
            return Error("{}: {}", system->GetName(), saved.Error().Message);
        }
        writer.PutString(system->GetName());
        writer.Put(system->GetLastUpdateVersion());
        writer.Put(static_cast<uint64_t>(own.size()));
        writer.PutBytes(own);
    }
    return Ok();
}

// Chunks are written in chunk list order, each with its header fields, then the column types with
// their change versions, then the entities, then the column contents. RestoreChunk mirrors this
// step by step, so a change here needs the same change there.
void World::SaveArchetype(StateWriter& out, const Archetype& archetype) const {
    out.Put(static_cast<uint32_t>(archetype._types.size()));
    for (const ComponentTypeId type : archetype._types) {
        out.Put(type);
    }
    out.Put(static_cast<uint32_t>(archetype._chunkList.size()));
    for (const Chunk* chunk : archetype._chunkList) {
        out.Put(chunk->Count);
        // The chunk's place in the archetype's list of chunks with room is saved with the chunk,
        // and the list itself is not. RestoreArchetypes rebuilds the list from these places.
        out.Put(chunk->IndexInNotFull);
        out.Put(chunk->Shared);
        out.Put(chunk->StructureVersion);
        out.Put(static_cast<uint32_t>(archetype._columns.size()));
        for (size_t i = 0; i < archetype._columns.size(); ++i) {
            // The type goes beside each version because the restoring world may order its columns
            // differently. The column contents further down follow this same order and carry no
            // type of their own.
            out.Put(archetype._columns[i].Type);
            out.Put(chunk->ChangeVersions[i]);
        }
        out.PutBytes(
            AsBytes(chunk->GetEntities(), sizeof(Entity) * static_cast<size_t>(chunk->Count)));
        std::vector<std::byte> scratch;
        for (const Column& column : archetype._columns) {
            if (column.Kind == ComponentKind::Data) {
                const ColumnDerivation derive =
                    column.Type < _derivations.size() ? _derivations[column.Type] : nullptr;
                // A derived column costs one byte however many rows it has: 100 rows of 64 bytes
                // shrink from 6400 bytes to the mark alone.
                if (IsDerived(derive, archetype, *chunk, column, scratch)) {
                    out.Put(COLUMN_DERIVED);
                    continue;
                }
                out.Put(COLUMN_STORED);
                out.PutBytes(
                    AsBytes(ColumnStart(*chunk, column),
                            static_cast<size_t>(column.Size) * static_cast<size_t>(chunk->Count)));
                continue;
            }
            // Any column that is not plain data is handled as a buffer. Its rows vary in length,
            // so each is written as a value count followed by that many values: 3 values of 12
            // bytes become the number 3 and then 36 bytes. The buffer's capacity is not saved.
            const ComponentTypeInfo& info = GetComponentTypeInfo(column.Type);
            for (int row = 0; row < chunk->Count; ++row) {
                const auto& header =
                    *reinterpret_cast<const detail::BufferHeader*>(ColumnRow(*chunk, column, row));
                out.Put(header.Size);
                out.PutBytes(AsBytes(detail::BufferData(header),
                                     static_cast<size_t>(header.Size) * info.ValueSize));
            }
        }
    }
}

// Returns the slot of a live value equal to the given one, or -1 when there is none or the type
// has no store. It is a linear search that takes the first match.
int32_t World::FindSharedSlot(ComponentTypeId type, const void* value) const {
    if (type >= _sharedStores.size()) {
        return -1;
    }
    const SharedStore& store = _sharedStores[type];
    const ComponentTypeInfo& info = GetComponentTypeInfo(type);
    for (size_t slot = 0; slot < store.RefCounts.size(); ++slot) {
        // A negative count marks a free slot, whose leftover bytes might still equal the value, so
        // the count is tested first. A count of 0 still passes as live. Values lie packed by slot:
        // with 16-byte values, slot 3 starts at byte 48.
        if (store.RefCounts[slot] >= 0
            && info.Equals(store.Values.data() + slot * info.ValueSize, value)) {
            return static_cast<int32_t>(slot);
        }
    }
    return -1;
}

// The pointer leads into the store's own array, so it lasts only until that array is resized or
// replaced, as RestoreSharedStores does. Null is returned for a slot that is negative, past the
// end or free.
const void* World::GetSharedSlotValue(ComponentTypeId type, int32_t slot) const {
    if (type >= _sharedStores.size() || slot < 0) {
        return nullptr;
    }
    const SharedStore& store = _sharedStores[type];
    if (static_cast<size_t>(slot) >= store.RefCounts.size()
        || store.RefCounts[static_cast<size_t>(slot)] < 0) {
        return nullptr;
    }
    return store.Values.data() + static_cast<size_t>(slot) * GetComponentTypeInfo(type).ValueSize;
}

// [Restoring]

void World::DropAllEntities() {
    // Buffers are freed while the chunk memory holding their headers is still there; after
    // GiveBackChunkMemory the headers could no longer be read. The archetypes stay, emptied, so
    // their indices remain valid for RestoreArchetypes.
    for (const auto& archetype : _archetypes) {
        for (const Column& column : archetype->_columns) {
            if (column.Kind != ComponentKind::Buffer) {
                continue;
            }
            for (Chunk* chunk : archetype->_chunkList) {
                for (int row = 0; row < chunk->Count; ++row) {
                    detail::FreeBuffer(
                        *reinterpret_cast<detail::BufferHeader*>(ColumnRow(*chunk, column, row)));
                }
            }
        }
        for (Chunk* chunk : archetype->_chunkList) {
            GiveBackChunkMemory(chunk->Data);
        }
        archetype->_chunkList.clear();
        archetype->_chunks.clear();
        archetype->_notFull.clear();
        archetype->_entityCount = 0;
    }
    // The versions of all entities go too. RestoreState puts the saved table in place straight
    // afterwards.
    _records.clear();
    _freeIndices.clear();
    _entityCount = 0;
    for (Watch& watch : _watches) {
        // Pending events name entities that are now gone. The watches themselves stay, because
        // RestoreState matches them against the saved ones.
        watch.Events.clear();
    }
}

// Restores into a world that has already been set up: it must have the same systems and watches in
// the same order, its archetypes must match the first ones of the save, and its shared stores must
// hold the values the save counts on. Anything that doesn't match ends in an error.
Result<void> World::RestoreState(std::span<const uint8_t> bytes) {
    ExpectStructuralChangeAllowed();
    CompleteAllJobs();
    StateReader in(bytes);
    const auto mark = in.Get<uint32_t>();
    if (mark != WORLD_STATE_MARK && mark != WORLD_STATE_MARK_ALL_STORED) {
        return Error("not a saved entity world");
    }
    const ColumnsKept kept =
        mark == WORLD_STATE_MARK ? ColumnsKept::Marked : ColumnsKept::AllStored;
    if (Result<void> types = in.GetTypeTable(); !types) {
        return types;
    }
    const auto changeVersion = in.Get<uint32_t>();
    const auto entityCount = in.Get<int32_t>();
    const auto recordCount = in.Get<uint64_t>();
    // The count is checked against the bytes left before it sizes a vector, so a damaged count
    // can't cause a huge allocation. Dividing the remainder, rather than multiplying the count,
    // avoids overflow.
    if (!in.IsGood() || recordCount > in.GetRemaining() / sizeof(int32_t)) {
        return Error("the entity table is cut short");
    }
    std::vector<int32_t> versions(static_cast<size_t>(recordCount));
    in.GetBytes(AsWritableBytes(versions.data(), versions.size() * sizeof(int32_t)));
    std::vector<int32_t> freeIndices;
    in.GetVector(freeIndices);
    for (const int32_t index : freeIndices) {
        if (index < 0 || static_cast<uint64_t>(index) >= recordCount) {
            return Error("free entity index {} is outside the table of {}", index, recordCount);
        }
    }

    // Up to here an error leaves the entities as they were. From here on the old ones are gone, so
    // a later error leaves the world partly restored and not fit to run on.
    DropAllEntities();
    _records.resize(versions.size());
    // Only versions are set. A record's location stays null until RestoreChunk finds its entity in
    // a chunk, and that null is how unplaced and doubly placed entities are told apart.
    for (size_t i = 0; i < versions.size(); ++i) {
        _records[i].Version = versions[i];
    }
    _freeIndices = std::move(freeIndices);
    _changeVersion = changeVersion;
    if (Result<void> archetypes = RestoreArchetypes(in, kept); !archetypes) {
        return archetypes;
    }
    // RestoreChunk has added up the rows of every chunk by now, which gives a total independent of
    // the saved one to compare with.
    if (_entityCount != entityCount) {
        return Error("the chunks hold {} entities, the table says {}", _entityCount, entityCount);
    }
    // This has to follow the archetypes, because it checks the shared slots named by the restored
    // chunks.
    if (Result<void> shared = RestoreSharedStores(in); !shared) {
        return shared;
    }

    const auto watchCount = in.Get<uint32_t>();
    if (watchCount != _watches.size()) {
        return Error("the saved world has {} component watches, this one {}", watchCount,
                     _watches.size());
    }
    for (Watch& watch : _watches) {
        const Result<ComponentTypeId> type = in.GetType();
        if (!type || *type != watch.Type) {
            return Error("a saved component watch is on another component");
        }
        const auto count = in.Get<uint64_t>();
        // One event takes an Entity and one byte. With an 8-byte Entity, 90 remaining bytes hold
        // at most 10 events, and a larger count is refused before the resize.
        if (count > in.GetRemaining() / (sizeof(Entity) + 1)) {
            return Error("the watch events are cut short");
        }
        watch.Events.resize(static_cast<size_t>(count));
        for (ComponentEvent& event : watch.Events) {
            event.Target = in.Get<Entity>();
            event.Added = in.Get<uint8_t>() != 0;
        }
    }
    if (Result<void> systems = RestoreSystems(in); !systems) {
        return systems;
    }
    // Bytes left over mean that some section was read with a different layout than it was written
    // with, so they count as an error just like missing ones.
    if (!in.IsGood() || !in.IsAtEnd()) {
        return Error("the saved entity world is cut short or has bytes after its end");
    }
    return Ok();
}

Result<void> World::RestoreArchetypes(StateReader& in, ColumnsKept kept) {
    const auto count = in.Get<uint32_t>();
    // The archetypes this world already has must be the first ones in the save, in the same order.
    // Archetypes are matched by index, so a shorter list can't cover them.
    if (count < _archetypes.size()) {
        return Error("the saved world has {} archetypes, fewer than the {} this one starts with",
                     count, _archetypes.size());
    }
    for (uint32_t index = 0; index < count && in.IsGood(); ++index) {
        const auto typeCount = in.Get<uint32_t>();
        if (typeCount > in.GetRemaining() / sizeof(uint16_t)) {
            return Error("archetype {} is cut short", index);
        }
        std::vector<ComponentTypeId> types;
        for (uint32_t i = 0; i < typeCount; ++i) {
            const Result<ComponentTypeId> type = in.GetType();
            if (!type) {
                return type.Error();
            }
            types.push_back(*type);
        }
        // Sorting brings the ids into the order used for the comparison with _types, and puts
        // equal ids side by side, which adjacent_find relies on.
        std::sort(types.begin(), types.end());
        if (std::adjacent_find(types.begin(), types.end()) != types.end()) {
            return Error("archetype {} names a component twice", index);
        }
        Archetype* archetype = nullptr;
        if (index < _archetypes.size()) {
            archetype = _archetypes[index].get();
            if (archetype->_types != types) {
                return Error("archetype {} differs from the one this world made first", index);
            }
        } else {
            archetype = &GetArchetype(types);
            // A new archetype is expected at the next index. If GetArchetype hands back one that
            // already exists, its index is lower, which means the save lists the same set of types
            // twice.
            if (archetype->_index != static_cast<int>(index)) {
                return Error("archetype {} is saved twice", index);
            }
        }
        const auto chunkCount = in.Get<uint32_t>();
        std::vector<std::pair<int32_t, Chunk*>> notFull;
        for (uint32_t c = 0; c < chunkCount && in.IsGood(); ++c) {
            if (Result<void> chunk = RestoreChunk(in, *archetype, kept, notFull); !chunk) {
                return chunk;
            }
        }
        // The saved places must be exactly 0, 1, 2 and so on. Places 2, 0, 1 sort into a full
        // list, while 0, 2 fails because position 1 holds a 2. Gaps and duplicates are both caught
        // by this.
        std::sort(notFull.begin(), notFull.end());
        for (size_t i = 0; i < notFull.size(); ++i) {
            if (notFull[i].first != static_cast<int32_t>(i)) {
                return Error("archetype {}: the chunks with room are out of order", index);
            }
            archetype->_notFull.push_back(notFull[i].second);
        }
    }
    if (!in.IsGood()) {
        return Error("the archetypes are cut short");
    }
    // This can run only after all chunks are in, when a set location means that a chunk holds the
    // entity. A version of 0 or less marks a retired index, which no chunk may hold.
    for (size_t i = 0; i < _records.size(); ++i) {
        const bool free = _records[i].Location == nullptr;
        if (!free && _records[i].Version <= 0) {
            return Error("entity {} is stored but retired", i);
        }
    }
    return Ok();
}

// Header fields are checked before a chunk is made; the contents are checked as they are read. The
// chunk's place among those with room goes into notFull for the caller to sort, since chunks
// arrive in chunk list order.
Result<void> World::RestoreChunk(StateReader& in, Archetype& archetype, ColumnsKept kept,
                                 std::vector<std::pair<int32_t, Chunk*>>& notFull) {
    const auto count = in.Get<int32_t>();
    const auto indexInNotFull = in.Get<int32_t>();
    const auto shared = in.Get<SharedKey>();
    const auto structureVersion = in.Get<uint32_t>();
    const auto columnCount = in.Get<uint32_t>();
    if (!in.IsGood() || count < 1 || count > archetype._capacity
        || columnCount != archetype._columns.size()) {
        return Error("a chunk of archetype {} does not fit it", archetype._index);
    }
    // A chunk is listed as having room exactly when it isn't full. With a capacity of 128, a count
    // of 128 needs a negative place and a count of 127 needs one from 0 up.
    if ((count == archetype._capacity) != (indexInNotFull < 0)) {
        return Error("a chunk of archetype {} is listed wrongly as having room", archetype._index);
    }
    // Key entries beyond the archetype's shared types must hold -1. For an archetype with one
    // shared type, only Values[0] may name a slot.
    for (size_t i = archetype._sharedTypes.size(); i < MAX_SHARED_PER_ARCHETYPE; ++i) {
        if (shared.Values[i] != -1) {
            return Error("a chunk of archetype {} has a shared value too many", archetype._index);
        }
    }
    std::vector<int> columnOrder(columnCount);
    std::vector<uint32_t> changeVersions(columnCount);
    for (uint32_t i = 0; i < columnCount; ++i) {
        const Result<ComponentTypeId> type = in.GetType();
        if (!type) {
            return type.Error();
        }
        // Columns are matched by type, not by position. If the save lists B then A, and this world
        // has A at 0 and B at 1, columnOrder becomes 1, 0 and B's version lands in
        // changeVersions[1]. The contents are then read in columnOrder.
        columnOrder[i] = archetype.GetColumnIndex(*type);
        if (columnOrder[i] < 0) {
            return Error("a chunk of archetype {} has a column it lacks", archetype._index);
        }
        changeVersions[static_cast<size_t>(columnOrder[i])] = in.Get<uint32_t>();
    }

    std::unique_ptr<Chunk> chunk = NewChunk(archetype);
    // Buffer headers must be empty before they are filled (and freed, should reading fail).
    for (const Column& column : archetype._columns) {
        std::memset(ColumnStart(*chunk, column), 0,
                    static_cast<size_t>(column.Size) * static_cast<size_t>(archetype._capacity));
    }
    chunk->Capacity = archetype._capacity;
    chunk->Count = count;
    chunk->Shared = shared;
    chunk->ChangeVersions = std::move(changeVersions);
    chunk->StructureVersion = structureVersion;
    chunk->IndexInArchetype = static_cast<int32_t>(archetype._chunks.size());
    chunk->IndexInNotFull = indexInNotFull;
    Chunk& made = *chunk;
    // The chunk joins the archetype, with its count set, before its contents are read. If reading
    // fails halfway, the next DropAllEntities still finds it and frees the buffers filled so far;
    // the rest have zeroed headers.
    archetype._chunkList.push_back(&made);
    archetype._chunks.push_back(std::move(chunk));
    archetype._entityCount += count;
    _entityCount += count;

    in.GetBytes(AsWritableBytes(made.GetEntities(), sizeof(Entity) * static_cast<size_t>(count)));
    std::vector<const Column*> derived;
    for (const int index : columnOrder) {
        const Column& column = archetype._columns[static_cast<size_t>(index)];
        if (column.Kind == ComponentKind::Data) {
            const auto how = kept == ColumnsKept::Marked ? in.Get<uint8_t>() : COLUMN_STORED;
            if (how == COLUMN_DERIVED) {
                // Nothing follows the mark for this column. It has to wait, because the columns it
                // is made from may come later in the save.
                derived.push_back(&column);
                continue;
            }
            if (how != COLUMN_STORED) {
                return Error("a column of archetype {} is neither stored nor derived",
                             archetype._index);
            }
            in.GetBytes(
                AsWritableBytes(ColumnStart(made, column),
                                static_cast<size_t>(column.Size) * static_cast<size_t>(count)));
            continue;
        }
        const ComponentTypeInfo& info = GetComponentTypeInfo(column.Type);
        for (int row = 0; row < count && in.IsGood(); ++row) {
            auto& header = *reinterpret_cast<detail::BufferHeader*>(ColumnRow(made, column, row));
            const auto size = in.Get<int32_t>();
            // The size is checked before memory is reserved for it, and widened to 64 bits so that
            // the product with the value size doesn't wrap.
            if (size < 0 || static_cast<uint64_t>(size) * info.ValueSize > in.GetRemaining()) {
                return Error("a buffer of '{}' is cut short", info.Name);
            }
            detail::ReserveBuffer(header, static_cast<int>(info.ValueSize),
                                  static_cast<int>(info.InlineCapacity), size);
            header.Size = size;
            in.GetBytes(AsWritableBytes(detail::BufferData(header),
                                        static_cast<size_t>(size) * info.ValueSize));
        }
    }
    if (!in.IsGood()) {
        return Error("a chunk of archetype {} is cut short", archetype._index);
    }
    // Recomputed once every stored column is in.
    for (const Column* column : derived) {
        const ColumnDerivation derive =
            column->Type < _derivations.size() ? _derivations[column->Type] : nullptr;
        for (int row = 0; row < count; ++row) {
            std::byte* into = ColumnRow(made, *column, row);
            // The value is written straight into the row. The save holds no copy of it, so a
            // missing or failing derivation can't be made up for and ends the restore.
            if (derive == nullptr || !derive(archetype, made, row, into)) {
                return Error("'{}' of archetype {} was saved as recomputed, and this world "
                             "cannot recompute it",
                             GetComponentTypeInfo(column->Type).Name, archetype._index);
            }
        }
    }
    const Entity* entities = made.GetEntities();
    for (int row = 0; row < count; ++row) {
        const Entity entity = entities[row];
        if (entity.Index < 0 || static_cast<size_t>(entity.Index) >= _records.size()) {
            return Error("entity {} is outside the entity table", entity.Index);
        }
        EntityRecord& record = _records[static_cast<size_t>(entity.Index)];
        // The version must agree with the table, and the location must still be null. If two rows
        // name entity 5 with version 3, the first sets its location and the second is refused.
        if (record.Version != entity.Version || record.Location != nullptr) {
            return Error("entity {}:{} does not match the entity table", entity.Index,
                         entity.Version);
        }
        record.Location = &made;
        record.Row = row;
    }
    if (indexInNotFull >= 0) {
        notFull.emplace_back(indexInNotFull, &made);
    }
    return Ok();
}

// Builds the new stores on the side and swaps them in only when every check has passed. The values
// come from this world's current stores, so the scene must already have made the same values in
// the same slots; only the counts and free slots come from the save.
Result<void> World::RestoreSharedStores(StateReader& in) {
    const auto count = in.Get<uint32_t>();
    std::vector<SharedStore> restored(_sharedStores.size());
    std::vector<bool> seen(_sharedStores.size(), false);
    for (uint32_t i = 0; i < count && in.IsGood(); ++i) {
        const Result<ComponentTypeId> type = in.GetType();
        std::vector<int32_t> refCounts;
        std::vector<int32_t> freeSlots;
        // Both lists are read before the type is judged, so that a skipped store still leaves the
        // reader at the start of the next one.
        in.GetVector(refCounts);
        in.GetVector(freeSlots);
        if (!type) {
            if (std::all_of(refCounts.begin(), refCounts.end(), [](int32_t c) { return c < 0; })) {
                continue; // a type this build lacks, with no value in use: nothing to keep
            }
            return type.Error();
        }
        if (GetComponentTypeInfo(*type).Kind != ComponentKind::Shared) {
            continue; // a store kept for a type id that never held shared values
        }
        // A copy, because _sharedStores is still needed as it is until the swap at the end.
        const SharedStore fresh =
            *type < _sharedStores.size() ? _sharedStores[*type] : SharedStore{};
        const size_t size = GetComponentTypeInfo(*type).ValueSize;
        for (size_t slot = 0; slot < refCounts.size(); ++slot) {
            const bool live = refCounts[slot] >= 0;
            const bool freshLive = slot < fresh.RefCounts.size() && fresh.RefCounts[slot] >= 0;
            // A slot in use in the save but not here has no value to take, since values aren't
            // saved. The reverse is fine: a slot live only here simply becomes free.
            if (live && !freshLive) {
                return Error("shared value {} of '{}' is not one this scene makes", slot,
                             GetComponentTypeInfo(*type).Name);
            }
        }
        for (const int32_t slot : freeSlots) {
            if (slot < 0 || static_cast<size_t>(slot) >= refCounts.size()
                || refCounts[static_cast<size_t>(slot)] >= 0) {
                return Error("a free shared slot of '{}' is not free",
                             GetComponentTypeInfo(*type).Name);
            }
        }
        if (restored.size() <= *type) {
            restored.resize(static_cast<size_t>(*type) + 1);
            seen.resize(restored.size(), false);
        }
        SharedStore& store = restored[*type];
        store.Values = fresh.Values;
        // The array is brought to the saved slot count. With 2 slots here, 3 saved and 16-byte
        // values, it grows from 32 to 48 bytes; the zeroed third slot must be free, as the check
        // above refuses a live one.
        store.Values.resize(refCounts.size() * size, std::byte{0});
        store.RefCounts = std::move(refCounts);
        store.FreeSlots = std::move(freeSlots);
        seen[*type] = true;
    }
    if (!in.IsGood()) {
        return Error("the shared values are cut short");
    }
    // Every chunk must name live values of its shared types.
    for (const auto& archetype : _archetypes) {
        for (const Chunk* chunk : archetype->_chunkList) {
            for (size_t i = 0; i < archetype->_sharedTypes.size(); ++i) {
                const ComponentTypeId type = archetype->_sharedTypes[i];
                const int32_t slot = chunk->Shared.Values[i];
                // Stricter than the liveness test above: a slot with a count of 0 may exist, but a
                // chunk that names it must have been counted, so its count has to be above 0.
                if (type >= restored.size() || slot < 0
                    || static_cast<size_t>(slot) >= restored[type].RefCounts.size()
                    || restored[type].RefCounts[static_cast<size_t>(slot)] <= 0) {
                    return Error("a chunk of archetype {} names a shared value not in use",
                                 archetype->_index);
                }
            }
        }
    }
    _sharedStores = std::move(restored);
    return Ok();
}

Result<void> World::RestoreSystems(StateReader& in) {
    const auto count = in.Get<uint32_t>();
    if (count != _systems.size()) {
        return Error("the saved world has {} systems, this one {}", count, _systems.size());
    }
    std::vector<uint8_t> own;
    // Systems are matched by position and then by name, so adding, removing, renaming or
    // reordering one makes earlier saves fail here.
    for (const auto& system : _systems) {
        const std::string name = in.GetString(MAX_SYSTEM_NAME_BYTES);
        const auto lastUpdate = in.Get<uint32_t>();
        const auto size = in.Get<uint64_t>();
        if (!in.IsGood() || size > in.GetRemaining()) {
            return Error("the systems are cut short");
        }
        if (name != system->GetName()) {
            return Error("saved system '{}' stands where this world has '{}'", name,
                         system->GetName());
        }
        own.resize(static_cast<size_t>(size));
        in.GetBytes(own);
        StateReader systemReader(own, in);
        if (Result<void> restored = system->RestoreState(systemReader); !restored) {
            return Error("{}: {}", name, restored.Error().Message);
        }
        // A system must use up exactly the bytes it wrote. Leftover or missing bytes show that its
        // SaveState and RestoreState disagree, and the error names the system.
        if (!systemReader.IsGood() || !systemReader.IsAtEnd()) {
            return Error("{}: its saved fields are cut short or too long", name);
        }
        // Set only once the system's own fields are accepted. It belongs with the change version
        // restored in RestoreState: the two together decide what the system sees as changed on its
        // next update.
        system->SetLastUpdateVersion(lastUpdate);
    }
    return Ok();
}

} // namespace engine
