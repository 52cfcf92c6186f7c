/*
 * Stores entities as rows in chunks, grouped into one archetype per set of component types, and
 * keeps queries, watches, jobs and systems in step with them. An entity's record points at its
 * chunk and row; adding or removing a component, or changing a shared value, moves the row and
 * rewrites the record. Structural changes wait for all registered jobs, change the rows and then
 * report to the watches, while access to a single component waits just for jobs on its type.
 * Systems run through two root groups, initialization before simulation.
 */
#include "engine/ecs/World.h"

#include "engine/ecs/CommandBufferSystem.h"
#include "engine/ecs/EntityMarks.h"
#include "engine/ecs/System.h"
#include "engine/ecs/SystemGroup.h"
#include "engine/jobs/JobSystem.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace engine {

namespace {

// Chunks that empty out keep their memory for the next chunk, up to this many.
constexpr size_t MAX_SPARE_CHUNKS = 64;

// Column values are small and of few sizes: copies of a known size compile to plain moves rather
// than a call, which is most of the cost of moving an entity.
void CopyColumn(std::byte* into, const std::byte* from, uint32_t size) {
    switch (size) {
        case 4:
            std::memcpy(into, from, 4);
            return;
        case 8:
            std::memcpy(into, from, 8);
            return;
        case 12:
            std::memcpy(into, from, 12);
            return;
        case 16:
            std::memcpy(into, from, 16);
            return;
        case 24:
            std::memcpy(into, from, 24);
            return;
        case 32:
            std::memcpy(into, from, 32);
            return;
        case 64:
            std::memcpy(into, from, 64);
            return;
        default:
            std::memcpy(into, from, size);
            return;
    }
}

void RemoveNotFull(Archetype& archetype, std::vector<Chunk*>& notFull, Chunk& chunk) {
    (void)archetype;
    // A negative index means the chunk isn't listed, as is normal for a full one. Otherwise the
    // last entry fills the gap, so nothing has to shift. The chunk's own index is cleared at the
    // end because the chunk may itself be that last entry.
    const int index = chunk.IndexInNotFull;
    if (index < 0) {
        return;
    }
    Chunk* last = notFull.back();
    notFull[static_cast<size_t>(index)] = last;
    last->IndexInNotFull = index;
    notFull.pop_back();
    chunk.IndexInNotFull = -1;
}

void AddNotFull(std::vector<Chunk*>& notFull, Chunk& chunk) {
    chunk.IndexInNotFull = static_cast<int32_t>(notFull.size());
    notFull.push_back(&chunk);
}

} // namespace

// [Construction]

World::World()
    : _mainThread(std::this_thread::get_id()) {
    _emptyArchetype = &GetArchetype({});
    // The root groups come first, because AttachSystem expects a system's group to exist when the
    // system joins it.
    CreateSystem<InitializationGroup>();
    CreateSystem<SimulationGroup>();
    CreateSystem<BeginFrameCommandBufferSystem>();
    CreateSystem<EndSimulationCommandBufferSystem>();
}

World::~World() {
    // Jobs may still be using chunk memory, so they finish before teardown starts. OnDestroy then
    // runs newest system first, while all system objects and entities still exist.
    CompleteAllJobs();
    for (auto system = _systems.rbegin(); system != _systems.rend(); ++system) {
        (*system)->Destroy();
    }
    // OnDestroy may have scheduled more jobs, which must end before the systems and chunks go
    // away.
    CompleteAllJobs();
    _systems.clear();
    // Buffers can own storage outside the chunk, so they are released while the chunk memory with
    // their headers is still there.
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
            std::free(chunk->Data);
        }
    }
    for (std::byte* memory : _spareChunkMemory) {
        std::free(memory);
    }
}

// [Checks]

void World::ExpectMainThread() const {
    Expect(std::this_thread::get_id() == _mainThread,
           "the entity world is used on the thread that made it; jobs use lookups and buffers");
}

void World::ExpectStructuralChangeAllowed() const {
    // Rows can change place in a structural change, which would upset a ForEach that is walking
    // them.
    ExpectMainThread();
    Expect(_iterationDepth == 0,
           "structural change during a main-thread ForEach: record it in a command buffer");
}

// [Entities]

Entity World::AllocateEntity() {
    // A reused index carries the version FreeEntity left in its record. If index 5 was handed out
    // at version 1 and then freed, the record holds 2: the next entity is {5, 2}, and the old
    // handle {5, 1} no longer matches. The index freed last is reused first.
    if (!_freeIndices.empty()) {
        const int32_t index = _freeIndices.back();
        _freeIndices.pop_back();
        return {index, _records[static_cast<size_t>(index)].Version};
    }
    Expect(_records.size() < static_cast<size_t>(std::numeric_limits<int32_t>::max()),
           "entity table is full");
    _records.emplace_back();
    return {static_cast<int32_t>(_records.size() - 1), 1};
}

void World::FreeEntity(int32_t index) {
    EntityRecord& record = _records[static_cast<size_t>(index)];
    record.Location = nullptr;
    // Counting past the int32 maximum would overflow, so the index is withdrawn instead. It
    // doesn't go on the free list and isn't handed out again.
    if (record.Version == std::numeric_limits<int32_t>::max()) {
        record.Version = -1; // retired: no handle can ever match it again
        return;
    }
    ++record.Version;
    _freeIndices.push_back(index);
}

Entity World::CreateEntity() {
    return CreateEntityRaw({});
}

Entity World::CreateEntityRaw(std::span<const ComponentValue> components) {
    // Shared values pick the chunk, so they are resolved before the row is added; data values are
    // copied in after it. A type listed twice counts once, with the later non-null data value
    // winning. A data component given as null stays zero.
    ExpectStructuralChangeAllowed();
    CompleteAllJobs();
    std::vector<ComponentTypeId> types;
    types.reserve(components.size());
    for (const ComponentValue& component : components) {
        types.push_back(component.Type);
    }
    // Archetypes are looked up by this list, so it has to be sorted and free of duplicates: 7, 3,
    // 7 becomes 3, 7.
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    Archetype& archetype = GetArchetype(std::move(types));

    SharedKey key;
    for (const ComponentValue& component : components) {
        const int shared = archetype.GetSharedIndex(component.Type);
        if (shared >= 0) {
            key.Values[static_cast<size_t>(shared)] =
                FindOrAddShared(component.Type, component.Value);
        }
    }
    const Entity entity = AllocateEntity();
    const auto [chunk, row] = AddRow(archetype, key, entity);
    // Chunk memory is reused without being cleared, so the row may hold an earlier entity's bytes.
    // All zeros also stands for an empty buffer.
    for (const Column& column : archetype._columns) {
        std::memset(ColumnRow(*chunk, column, row), 0, column.Size);
    }
    for (const ComponentValue& component : components) {
        const int index = archetype.GetColumnIndex(component.Type);
        if (index >= 0 && component.Value != nullptr
            && archetype._columns[static_cast<size_t>(index)].Kind == ComponentKind::Data) {
            const Column& column = archetype._columns[static_cast<size_t>(index)];
            std::memcpy(ColumnRow(*chunk, column, row), component.Value, column.Size);
        }
    }
    ++_entityCount;
    NotifyWatches(entity, 0, archetype.WatchMask);
    return entity;
}

Entity World::Instantiate(Entity source) {
    Entity made;
    Instantiate(source, std::span<Entity>(&made, 1));
    return made;
}

void World::Instantiate(Entity source, std::span<Entity> out) {
    ExpectStructuralChangeAllowed();
    CompleteAllJobs();
    // A stale source creates nothing and fills the output with default handles.
    if (!Exists(source)) {
        std::fill(out.begin(), out.end(), Entity{});
        return;
    }
    Archetype& sourceArchetype = *RecordOf(source).Location->Owner;
    // The mark is a tag, so both archetypes have the same columns in the same order.
    Archetype& target = sourceArchetype.IsTemplate()
                            ? GetArchetypeWithout(sourceArchetype, TypeIdOf<TemplateMark>())
                            : sourceArchetype;
    // Dropping the mark doesn't touch the shared types, so the source's key fits the target as it
    // is. It is the same for each copy.
    const SharedKey key = RecordOf(source).Location->Shared;
    for (Entity& made : out) {
        made = AllocateEntity();
        const auto [chunk, row] = AddRow(target, key, made);
        const EntityRecord& from = RecordOf(source); // after AddRow: the table may have grown
        for (size_t i = 0; i < target._columns.size(); ++i) {
            const Column& column = target._columns[i];
            const std::byte* value =
                ColumnRow(*from.Location, sourceArchetype._columns[i], from.Row);
            std::byte* into = ColumnRow(*chunk, column, row);
            // A plain byte copy would leave two rows owning the same outside storage, so buffers
            // go through CopyBuffer.
            if (column.Kind == ComponentKind::Buffer) {
                const ComponentTypeInfo& info = GetComponentTypeInfo(column.Type);
                detail::CopyBuffer(*reinterpret_cast<detail::BufferHeader*>(into),
                                   *reinterpret_cast<const detail::BufferHeader*>(value),
                                   static_cast<int>(info.ValueSize),
                                   static_cast<int>(info.InlineCapacity));
            } else {
                CopyColumn(into, value, column.Size);
            }
        }
        ++_entityCount;
        NotifyWatches(made, 0, target.WatchMask);
    }
}

bool World::Destroy(Entity entity) {
    ExpectStructuralChangeAllowed();
    if (!Exists(entity)) {
        return false;
    }
    // Waiting comes after the existence test, so a stale handle doesn't stall the main thread.
    CompleteAllJobs();
    const EntityRecord& record = RecordOf(entity);
    Chunk& chunk = *record.Location;
    const int row = record.Row;
    const Archetype& archetype = *chunk.Owner;
    // Buffers are freed before RemoveRow, which may overwrite this row with the chunk's last one
    // and lose their headers.
    for (const Column& column : archetype._columns) {
        if (column.Kind == ComponentKind::Buffer) {
            detail::FreeBuffer(
                *reinterpret_cast<detail::BufferHeader*>(ColumnRow(chunk, column, row)));
        }
    }
    const uint32_t watched = archetype.WatchMask;
    RemoveRow(chunk, row);
    FreeEntity(entity.Index);
    --_entityCount;
    // A new mask of 0 reports each watched component as removed. The handle in those events is
    // already stale.
    NotifyWatches(entity, watched, 0);
    return true;
}

// [Rows]

std::pair<Chunk*, int> World::AddRow(Archetype& archetype, const SharedKey& key, Entity entity) {
    // Gives the entity a row and points its record there, but leaves the columns unwritten; the
    // caller has to fill them all. For an entity that is moving, the old row still exists after
    // this and has to be taken out with RemoveRow.
    Chunk& chunk = GetChunkWithSpace(archetype, key);
    const int row = chunk.Count++;
    chunk.GetEntities()[row] = entity;
    // The chunk leaves the list with the row that fills it, so GetChunkWithSpace finds only chunks
    // with room.
    if (chunk.IsFull()) {
        RemoveNotFull(archetype, archetype._notFull, chunk);
    }
    ++archetype._entityCount;
    StampChunk(chunk);
    EntityRecord& record = RecordOf(entity);
    record.Location = &chunk;
    record.Row = row;
    return {&chunk, row};
}

void World::RemoveRow(Chunk& chunk, int row) {
    Archetype& archetype = *chunk.Owner;
    // Rows stay dense because the last one fills the gap. With 5 rows, removing row 1 copies row 4
    // into it, points that entity's record at row 1 and leaves 4 rows. The byte copy hands over
    // buffer ownership, so buffers in the vacated row must not be freed. The removed entity's own
    // record is left to the caller.
    const int last = chunk.Count - 1;
    if (row != last) {
        for (const Column& column : archetype._columns) {
            CopyColumn(ColumnRow(chunk, column, row), ColumnRow(chunk, column, last), column.Size);
        }
        const Entity moved = chunk.GetEntities()[last];
        chunk.GetEntities()[row] = moved;
        RecordOf(moved).Row = row;
    }
    // Taken before the count drops: a chunk that was full is not on the not-full list and has to
    // go back on it.
    const bool wasFull = chunk.IsFull();
    --chunk.Count;
    --archetype._entityCount;
    // ReleaseChunk destroys the chunk, so nothing may touch it afterwards.
    if (chunk.Count == 0) {
        ReleaseChunk(chunk);
        return;
    }
    if (wasFull) {
        AddNotFull(archetype._notFull, chunk);
    }
    StampChunk(chunk);
}

void World::MoveEntity(Entity entity, Archetype& target, const SharedKey& key,
                       ComponentTypeId addedType, const void* addedValue) {
    // A copy, not a reference: AddRow rewrites the entity's record, while the old chunk and row
    // are still needed to copy from and to remove.
    const EntityRecord record = RecordOf(entity);
    Chunk& source = *record.Location;
    const Archetype& sourceArchetype = *source.Owner;
    const auto [chunk, row] = AddRow(target, key, entity);
    for (const Column& column : target._columns) {
        std::byte* into = ColumnRow(*chunk, column, row);
        // Columns are matched by type, since the two archetypes may hold them at different
        // indexes. A column that is new to the entity takes the added value, or zeros when it is a
        // buffer or no value was given.
        const int from = sourceArchetype.GetColumnIndex(column.Type);
        if (from >= 0) {
            CopyColumn(
                into,
                ColumnRow(source, sourceArchetype._columns[static_cast<size_t>(from)], record.Row),
                column.Size);
        } else if (column.Type == addedType && addedValue != nullptr
                   && column.Kind == ComponentKind::Data) {
            CopyColumn(into, static_cast<const std::byte*>(addedValue), column.Size);
        } else {
            std::memset(into, 0, column.Size);
        }
    }
    // Buffers the target also has were handed over by the byte copy above. The others would be
    // lost with the old row, so they are freed before it goes.
    for (const Column& column : sourceArchetype._columns) {
        if (column.Kind == ComponentKind::Buffer && !target.Has(column.Type)) {
            detail::FreeBuffer(
                *reinterpret_cast<detail::BufferHeader*>(ColumnRow(source, column, record.Row)));
        }
    }
    const uint32_t before = sourceArchetype.WatchMask;
    RemoveRow(source, record.Row);
    // When just a shared value changed, both masks are equal and no event is made.
    NotifyWatches(entity, before, target.WatchMask);
}

void World::StampChunk(Chunk& chunk) const {
    // Rows came, went or changed place, so all columns count as changed at the current version.
    // Work that skips unchanged chunks would otherwise miss rows that moved without a value being
    // set.
    chunk.StructureVersion = _changeVersion;
    std::fill(chunk.ChangeVersions.begin(), chunk.ChangeVersions.end(), _changeVersion);
}

// [Components]

bool World::HasRaw(Entity entity, ComponentTypeId type) const {
    return Exists(entity) && _records[static_cast<size_t>(entity.Index)].Location->Owner->Has(type);
}

void World::AddComponentRaw(Entity entity, ComponentTypeId type, const void* value) {
    ExpectStructuralChangeAllowed();
    Expect(Exists(entity), "adding a component to a stale entity");
    CompleteAllJobs();
    const ComponentTypeInfo& info = GetComponentTypeInfo(type);
    const EntityRecord& record = RecordOf(entity);
    Archetype& archetype = *record.Location->Owner;
    // With the type already present the archetype stays the same: data is overwritten, a buffer is
    // emptied but keeps its storage, and a new shared value moves the entity to another chunk. A
    // null data value leaves the old one in place here, whereas on a first add it gives zeros.
    if (archetype.Has(type)) {
        if (info.Kind == ComponentKind::Data && value != nullptr) {
            SetComponentRaw(entity, type, value);
        } else if (info.Kind == ComponentKind::Buffer) {
            reinterpret_cast<detail::BufferHeader*>(GetComponentRaw(entity, type, true))->Size = 0;
        } else if (info.Kind == ComponentKind::Shared) {
            SetSharedValue(entity, type, value);
        }
        return;
    }
    Archetype& target = GetArchetypeWith(archetype, type);
    int32_t sharedSlot = -1;
    if (info.Kind == ComponentKind::Shared) {
        sharedSlot = FindOrAddShared(type, value);
    }
    const SharedKey key = KeyFor(target, archetype, record.Location->Shared, type, sharedSlot);
    MoveEntity(entity, target, key, type, value);
}

void World::RemoveComponentRaw(Entity entity, ComponentTypeId type) {
    ExpectStructuralChangeAllowed();
    Expect(Exists(entity), "removing a component from a stale entity");
    const EntityRecord& record = RecordOf(entity);
    Archetype& archetype = *record.Location->Owner;
    // Removing a type the entity doesn't have does nothing, and doesn't wait for jobs.
    if (!archetype.Has(type)) {
        return;
    }
    CompleteAllJobs();
    Archetype& target = GetArchetypeWithout(archetype, type);
    // The target lacks the removed type, so its slot drops out of the key; -1 says there is no new
    // value.
    const SharedKey key = KeyFor(target, archetype, record.Location->Shared, type, -1);
    MoveEntity(entity, target, key);
}

bool World::SetComponentRaw(Entity entity, ComponentTypeId type, const void* value) {
    ExpectMainThread();
    Expect(Exists(entity), "setting a component of a stale entity");
    const EntityRecord& record = RecordOf(entity);
    Archetype& archetype = *record.Location->Owner;
    // A shared value belongs to a whole chunk, so setting it for one entity means moving that
    // entity. That makes it a structural change, with the stricter check and the wait for all
    // jobs.
    if (archetype.GetSharedIndex(type) >= 0) {
        ExpectStructuralChangeAllowed();
        CompleteAllJobs();
        SetSharedValue(entity, type, value);
        return true;
    }
    const int index = archetype.GetColumnIndex(type);
    if (index < 0) {
        return false;
    }
    // Overwriting has to wait for the jobs that read this type as well as the one that writes it.
    // From here on the value must not be null, as its bytes are copied unchecked.
    CompleteJobsOn(type, true);
    const Column& column = archetype._columns[static_cast<size_t>(index)];
    CopyColumn(ColumnRow(*record.Location, column, record.Row),
               static_cast<const std::byte*>(value), column.Size);
    record.Location->ChangeVersions[static_cast<size_t>(index)] = _changeVersion;
    return true;
}

void* World::GetComponentRaw(Entity entity, ComponentTypeId type, bool write) {
    ExpectMainThread();
    if (!Exists(entity)) {
        return nullptr;
    }
    const EntityRecord& record = RecordOf(entity);
    Chunk& chunk = *record.Location;
    const int index = chunk.Owner->GetColumnIndex(type);
    if (index < 0) {
        return nullptr;
    }
    CompleteJobsOn(type, write);
    // Asking for write access marks the column as changed at once, whether or not the caller then
    // writes, so callers that just read should pass false. The pointer is good until a structural
    // change moves the row or frees its chunk.
    if (write) {
        chunk.ChangeVersions[static_cast<size_t>(index)] = _changeVersion;
    }
    return ColumnRow(chunk, chunk.Owner->_columns[static_cast<size_t>(index)], record.Row);
}

const void* World::GetSharedRaw(Entity entity, ComponentTypeId type) const {
    if (!Exists(entity)) {
        return nullptr;
    }
    const Chunk& chunk = *_records[static_cast<size_t>(entity.Index)].Location;
    const int shared = chunk.Owner->GetSharedIndex(type);
    return shared >= 0 ? GetChunkShared(chunk, shared) : nullptr;
}

const void* World::GetChunkShared(const Chunk& chunk, int sharedIndex) const {
    // The key holds one slot per shared type, and a type's values lie back to back in its store:
    // slot 3 of an 8-byte type starts at byte 24. The pointer can go stale when FindOrAddShared
    // grows the store.
    const ComponentTypeId type = chunk.Owner->_sharedTypes[static_cast<size_t>(sharedIndex)];
    const SharedStore& store = _sharedStores[type];
    const size_t slot = static_cast<size_t>(chunk.Shared.Values[static_cast<size_t>(sharedIndex)]);
    return store.Values.data() + slot * GetComponentTypeInfo(type).ValueSize;
}

// [Archetypes and chunks]

Archetype& World::GetArchetype(std::vector<ComponentTypeId> types) {
    // The list has to be sorted and unique, or one set of types could end up with two archetypes.
    const auto found = _archetypesByTypes.find(types);
    if (found != _archetypesByTypes.end()) {
        return *found->second;
    }
    auto made = std::make_unique<Archetype>(types, static_cast<int>(_archetypes.size()));
    Archetype& archetype = *made;
    // A new archetype has to join the watches and queries that are already there;
    // WatchComponentRaw and GetQuery cover the opposite case. Without this, cached queries would
    // miss its entities.
    for (size_t watch = 0; watch < _watches.size(); ++watch) {
        if (archetype.Has(_watches[watch].Type)) {
            archetype.WatchMask |= 1u << watch;
        }
    }
    for (const auto& query : _queries) {
        if (query->Desc.Matches(archetype)) {
            query->Archetypes.push_back(&archetype);
        }
    }
    _archetypes.push_back(std::move(made));
    _archetypesByTypes.emplace(std::move(types), &archetype);
    return archetype;
}

Archetype& World::GetArchetypeWith(Archetype& source, ComponentTypeId type) {
    // Edges remember where earlier additions led, which saves building and looking up a type list
    // for each entity. The type must not be in the source already, as the insert below doesn't
    // check for it.
    for (const Archetype::Edge& edge : source._addEdges) {
        if (edge.Type == type) {
            return *edge.Target;
        }
    }
    std::vector<ComponentTypeId> types = source._types;
    types.insert(std::lower_bound(types.begin(), types.end(), type), type);
    Archetype& target = GetArchetype(std::move(types));
    source._addEdges.push_back({type, &target});
    return target;
}

Archetype& World::GetArchetypeWithout(Archetype& source, ComponentTypeId type) {
    for (const Archetype::Edge& edge : source._removeEdges) {
        if (edge.Type == type) {
            return *edge.Target;
        }
    }
    std::vector<ComponentTypeId> types = source._types;
    // The type has to be in the source: erasing at the end of the list is undefined.
    types.erase(std::find(types.begin(), types.end(), type));
    Archetype& target = GetArchetype(std::move(types));
    source._removeEdges.push_back({type, &target});
    return target;
}

// A chunk of the archetype with no rows, in memory a released chunk left if there is some.
std::unique_ptr<Chunk> World::NewChunk(Archetype& archetype) {
    auto chunk = std::make_unique<Chunk>();
    chunk->Owner = &archetype;
    if (!_spareChunkMemory.empty()) {
        chunk->Data = _spareChunkMemory.back();
        _spareChunkMemory.pop_back();
    } else {
        // Standard aligned_alloc wants a size that is a multiple of the alignment, so CHUNK_BYTES
        // has to stay divisible by 64.
        chunk->Data = static_cast<std::byte*>(std::aligned_alloc(64, CHUNK_BYTES));
        Expect(chunk->Data != nullptr, "out of memory for a chunk");
    }
    return chunk;
}

// Kept for the next chunk, up to a few; the rest goes back to the system.
void World::GiveBackChunkMemory(std::byte* memory) {
    if (_spareChunkMemory.size() < MAX_SPARE_CHUNKS) {
        _spareChunkMemory.push_back(memory);
    } else {
        std::free(memory);
    }
}

Chunk& World::GetChunkWithSpace(Archetype& archetype, const SharedKey& key) {
    // All rows of a chunk have the same shared values, so the key must match as well as there
    // being room. This is a linear search, and many distinct keys with partly filled chunks make
    // it longer.
    for (Chunk* chunk : archetype._notFull) {
        if (chunk->Shared == key) {
            return *chunk;
        }
    }
    std::unique_ptr<Chunk> chunk = NewChunk(archetype);
    chunk->Capacity = archetype._capacity;
    chunk->Shared = key;
    chunk->ChangeVersions.assign(archetype._columns.size(), _changeVersion);
    chunk->StructureVersion = _changeVersion;
    chunk->IndexInArchetype = static_cast<int32_t>(archetype._chunks.size());
    // Shared slots are counted per chunk, not per entity. A slot fresh from FindOrAddShared has a
    // count of 0 and gets its first holder here.
    for (size_t i = 0; i < archetype._sharedTypes.size(); ++i) {
        RetainShared(archetype._sharedTypes[i], key.Values[i]);
    }
    Chunk& made = *chunk;
    archetype._chunkList.push_back(&made);
    archetype._chunks.push_back(std::move(chunk));
    AddNotFull(archetype._notFull, made);
    return made;
}

void World::ReleaseChunk(Chunk& chunk) {
    Archetype& archetype = *chunk.Owner;
    RemoveNotFull(archetype, archetype._notFull, chunk);
    for (size_t i = 0; i < archetype._sharedTypes.size(); ++i) {
        ReleaseShared(archetype._sharedTypes[i], chunk.Shared.Values[i]);
    }
    GiveBackChunkMemory(chunk.Data);
    // The last chunk takes over the freed index: of three chunks, releasing index 0 moves chunk 2
    // there and sets its IndexInArchetype to 0. Both lists have to change together, since that one
    // index serves both.
    const size_t index = static_cast<size_t>(chunk.IndexInArchetype);
    const size_t last = archetype._chunks.size() - 1;
    if (index != last) {
        std::swap(archetype._chunks[index], archetype._chunks[last]);
        archetype._chunkList[index] = archetype._chunkList[last];
        archetype._chunkList[index]->IndexInArchetype = static_cast<int32_t>(index);
    }
    archetype._chunkList.pop_back();
    archetype._chunks.pop_back(); // destroys the chunk
}

SharedKey World::KeyFor(const Archetype& target, const Archetype& source,
                        const SharedKey& sourceKey, ComponentTypeId changedType,
                        int32_t changedValue) const {
    SharedKey key;
    // Slots are placed by the target's order of shared types. Say the source has types 3 and 7 in
    // slots 2 and 5, and type 5 is added with slot 1: a target ordered 3, 5, 7 gets the key 2, 1,
    // 5. Apart from the changed type, each shared type of the target has to be in the source too.
    for (size_t i = 0; i < target._sharedTypes.size(); ++i) {
        const ComponentTypeId type = target._sharedTypes[i];
        if (type == changedType && changedValue >= 0) {
            key.Values[i] = changedValue;
        } else {
            key.Values[i] = sourceKey.Values[static_cast<size_t>(source.GetSharedIndex(type))];
        }
    }
    return key;
}

// [Shared values]

int32_t World::FindOrAddShared(ComponentTypeId type, const void* value) {
    if (_sharedStores.size() <= type) {
        _sharedStores.resize(static_cast<size_t>(type) + 1);
    }
    SharedStore& store = _sharedStores[type];
    const ComponentTypeInfo& info = GetComponentTypeInfo(type);
    const size_t size = info.ValueSize;
    std::vector<std::byte> zero;
    // A null value stands for all zeros, and so shares a slot with an explicit zero value.
    if (value == nullptr) {
        zero.assign(size, std::byte{0});
        value = zero.data();
    }
    // Equal values get the same slot, which lets chunk keys be compared by slot number instead of
    // by content.
    if (const int32_t slot = FindSharedSlot(type, value); slot >= 0) {
        return slot;
    }
    size_t slot = store.RefCounts.size();
    // Freed slots are used up before the store grows. The count is 0 until a chunk takes the slot
    // with RetainShared.
    if (!store.FreeSlots.empty()) {
        slot = static_cast<size_t>(store.FreeSlots.back());
        store.FreeSlots.pop_back();
    } else {
        store.RefCounts.push_back(0);
        store.Values.resize(store.Values.size() + size);
    }
    store.RefCounts[slot] = 0;
    std::memcpy(store.Values.data() + slot * size, value, size);
    return static_cast<int32_t>(slot);
}

void World::RetainShared(ComponentTypeId type, int32_t slot) {
    ++_sharedStores[type].RefCounts[static_cast<size_t>(slot)];
}

void World::ReleaseShared(ComponentTypeId type, int32_t slot) {
    SharedStore& store = _sharedStores[type];
    int32_t& count = store.RefCounts[static_cast<size_t>(slot)];
    if (--count == 0) {
        // Sets a slot on the free list apart from one that was just added and has no chunk yet,
        // whose count is 0.
        count = -1;
        store.FreeSlots.push_back(slot);
    }
}

void World::SetSharedValue(Entity entity, ComponentTypeId type, const void* value) {
    const EntityRecord& record = RecordOf(entity);
    Archetype& archetype = *record.Location->Owner;
    const int shared = archetype.GetSharedIndex(type);
    const int32_t slot = FindOrAddShared(type, value);
    SharedKey key = record.Location->Shared;
    // The entity's chunk already has this value, so nothing moves and no version is stamped.
    if (key.Values[static_cast<size_t>(shared)] == slot) {
        return;
    }
    key.Values[static_cast<size_t>(shared)] = slot;
    MoveEntity(entity, archetype, key);
}

// [Selections]

Selection World::Select(const SelectionDesc& desc) {
    return Selection(*this, GetQuery(desc), nullptr);
}

SelectionQuery& World::GetQuery(const SelectionDesc& desc) {
    // Equal descriptions share one query. It is held by pointer, so its address stays put when the
    // list grows; SystemContext stores these addresses and compares them.
    for (const auto& query : _queries) {
        if (query->Desc == desc) {
            return *query;
        }
    }
    auto query = std::make_unique<SelectionQuery>();
    query->Desc = desc;
    for (const auto& archetype : _archetypes) {
        if (desc.Matches(*archetype)) {
            query->Archetypes.push_back(archetype.get());
        }
    }
    _queries.push_back(std::move(query));
    return *_queries.back();
}

// [Watches]

WatchId World::WatchComponentRaw(ComponentTypeId type) {
    ExpectMainThread();
    // A watch takes one bit of the 32-bit WatchMask, numbered by its id.
    Expect(_watches.size() < 32, "too many component watches");
    const auto id = static_cast<WatchId>(_watches.size());
    Watch& watch = _watches.emplace_back();
    watch.Type = type;
    for (const auto& archetype : _archetypes) {
        if (!archetype->Has(type)) {
            continue;
        }
        archetype->WatchMask |= 1u << id;
        // Entities that already have the component are reported as added, so a watcher that starts
        // late can still learn of them from events alone.
        for (const Chunk* chunk : archetype->_chunkList) {
            for (int row = 0; row < chunk->Count; ++row) {
                watch.Events.push_back({chunk->GetEntities()[row], true});
            }
        }
    }
    return id;
}

std::span<const ComponentEvent> World::GetWatchEvents(WatchId watch) const {
    // The span looks into the live list. Further events or a clear can invalidate it, so finish
    // reading before changing entities.
    return _watches[static_cast<size_t>(watch)].Events;
}

void World::ClearWatchEvents(WatchId watch) {
    _watches[static_cast<size_t>(watch)].Events.clear();
}

void World::NotifyWatches(Entity entity, uint32_t before, uint32_t after) {
    // The differing bits are the watched components gained or lost. Going from 0110 to 0011 gives
    // 0101: bit 0 is reported as added and bit 2 as removed, while bit 1 is in both and stays
    // silent. The last step of the loop clears the lowest set bit.
    uint32_t changed = before ^ after;
    while (changed != 0) {
        const int bit = std::countr_zero(changed);
        _watches[static_cast<size_t>(bit)].Events.push_back({entity, ((after >> bit) & 1u) != 0});
        changed &= changed - 1;
    }
}

// [Jobs]

JobHandle World::GetDependency(std::span<const ComponentTypeId> reads,
                               std::span<const ComponentTypeId> writes, const JobHandle& extra) {
    std::vector<JobHandle> handles;
    if (!extra.IsCompleted()) {
        handles.push_back(extra);
    }
    const auto add = [&handles](const JobHandle& handle) {
        if (!handle.IsCompleted()) {
            handles.push_back(handle);
        }
    };
    // Readers may overlap with each other, so a read waits for the type's last writer alone. A
    // write below waits for the readers as well. A type beyond the end of _typeJobs has had no job
    // registered.
    for (const ComponentTypeId type : reads) {
        if (type < _typeJobs.size()) {
            add(_typeJobs[type].Writer);
        }
    }
    for (const ComponentTypeId type : writes) {
        if (type < _typeJobs.size()) {
            add(_typeJobs[type].Writer);
            for (const JobHandle& reader : _typeJobs[type].Readers) {
                add(reader);
            }
        }
    }
    if (handles.empty()) {
        return {};
    }
    // A single unfinished job is returned as it is, with no need to combine.
    if (handles.size() == 1) {
        return handles.front();
    }
    return JobSystem::Combine(handles);
}

void World::RegisterJob(const JobHandle& job, std::span<const ComponentTypeId> reads,
                        std::span<const ComponentTypeId> writes) {
    // The bookkeeping assumes the job was scheduled to wait for what GetDependency returned for
    // the same types. A job that is empty or already done leaves nothing to wait for.
    if (!job || job.IsCompleted()) {
        return;
    }
    _hasJobs = true;
    const auto grow = [this](ComponentTypeId type) {
        if (_typeJobs.size() <= type) {
            _typeJobs.resize(static_cast<size_t>(type) + 1);
        }
    };
    for (const ComponentTypeId type : reads) {
        grow(type);
        std::vector<JobHandle>& readers = _typeJobs[type].Readers;
        // Finished readers are dropped here, or a type that is read each frame and never written
        // would pile up handles.
        std::erase_if(readers, [](const JobHandle& reader) { return reader.IsCompleted(); });
        readers.push_back(job);
    }
    for (const ComponentTypeId type : writes) {
        grow(type);
        // Only the newest writer is kept, since waiting for it covers the one before it.
        _typeJobs[type].Writer = job;
        _typeJobs[type].Readers.clear(); // the writer waited for them
    }
    // A job that names no component types can't be found through a type, so it is kept apart for
    // CompleteAllJobs to wait on.
    if (reads.empty() && writes.empty()) {
        std::erase_if(_otherJobs, [](const JobHandle& other) { return other.IsCompleted(); });
        _otherJobs.push_back(job);
    }
}

void World::CompleteAllJobs() {
    // Lets runs of structural changes skip the walk over all types once the first of them has
    // waited.
    if (!_hasJobs) {
        return;
    }
    for (TypeJobs& jobs : _typeJobs) {
        JobSystem::Complete(jobs.Writer);
        jobs.Writer = {};
        for (const JobHandle& reader : jobs.Readers) {
            JobSystem::Complete(reader);
        }
        jobs.Readers.clear();
    }
    for (const JobHandle& other : _otherJobs) {
        JobSystem::Complete(other);
    }
    _otherJobs.clear();
    _hasJobs = false;
}

void World::CompleteJobsOn(ComponentTypeId type, bool write) {
    if (!_hasJobs || type >= _typeJobs.size()) {
        return;
    }
    TypeJobs& jobs = _typeJobs[type];
    // A main-thread read may run alongside reading jobs, so it waits for the writer alone. A write
    // waits for the readers too and then forgets them.
    JobSystem::Complete(jobs.Writer);
    if (write) {
        for (const JobHandle& reader : jobs.Readers) {
            JobSystem::Complete(reader);
        }
        jobs.Readers.clear();
    }
}

// [Systems]

void World::AttachSystem(std::unique_ptr<System> system, std::type_index type,
                         std::string_view name) {
    ExpectMainThread();
    Expect(!_systemsByType.contains(type), "a world holds one system of each type");
    System& attached = *system;
    attached.Attach(*this, name);
    // Registered before Create, so that OnCreate can already look the system up by type.
    _systemsByType.emplace(type, &attached);
    _systems.push_back(std::move(system));
    attached.Create();
    // The group is read after Create because OnCreate may still change it. It also means that
    // systems made inside OnCreate join their groups before this one does. Root groups have no
    // group and are updated by the world directly.
    if (const std::optional<std::type_index> group = attached.GetGroupType()) {
        auto* target = dynamic_cast<SystemGroup*>(GetSystem(*group));
        Expect(target != nullptr, "a system's group must be created before the system");
        target->Add(attached, type);
    }
}

System* World::GetSystem(std::type_index type) const {
    const auto found = _systemsByType.find(type);
    return found != _systemsByType.end() ? found->second : nullptr;
}

void World::UpdateInitialization() {
    GetSystem<InitializationGroup>()->Update();
}

void World::UpdateSimulation() {
    GetSystem<SimulationGroup>()->Update();
}

void World::Update() {
    // Initialization goes first, so what its systems play back is in place when the simulation
    // runs.
    UpdateInitialization();
    UpdateSimulation();
}

// [Inspection]

EntityMemory World::GetEntityMemory(Entity entity) const {
    const Archetype* archetype = GetArchetype(entity);
    if (archetype == nullptr) {
        return {};
    }
    EntityMemory memory;
    for (const Column& column : archetype->_columns) {
        memory.ComponentBytes += static_cast<int>(column.Size);
    }
    // An entity's share of a full chunk; rows in a partly filled chunk really cost more. With a
    // share of 40 bytes and columns of 28, the overhead is 12 bytes plus the entity's record.
    // Storage that buffers hold outside the chunk isn't counted.
    const int perEntityInChunk = CHUNK_BYTES / archetype->_capacity;
    memory.OverheadBytes =
        perEntityInChunk - memory.ComponentBytes + static_cast<int>(sizeof(EntityRecord));
    return memory;
}

const Archetype* World::GetArchetype(Entity entity) const {
    return Exists(entity) ? _records[static_cast<size_t>(entity.Index)].Location->Owner : nullptr;
}

} // namespace engine
