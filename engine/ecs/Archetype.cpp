/*
 * Works out how the chunks of one set of component types are laid out. The constructor sorts the
 * types into columns, tags and shared types, recording each in a slot table indexed by type id,
 * and adds up the bytes per entity. LayOut then places the columns for a trial capacity, which
 * goes down until everything fits. LayOut writes the offsets into the columns, so its last call
 * decides them.
 */
#include "engine/ecs/Archetype.h"

#include "engine/core/Assert.h"
#include "engine/ecs/EntityMarks.h"

#include <algorithm>

namespace engine {

namespace {

// Offsets of the columns for a chunk capacity; returns the bytes used.
uint32_t LayOut(std::vector<Column>& columns, int capacity) {
    uint32_t offset = static_cast<uint32_t>(sizeof(Entity)) * static_cast<uint32_t>(capacity);
    for (Column& column : columns) {
        const uint32_t alignment = column.Kind == ComponentKind::Buffer
                                       ? 16
                                       : GetComponentTypeInfo(column.Type).ValueAlignment;
        offset = detail::AlignUp(offset, alignment);
        column.Offset = offset;
        offset += column.Size * static_cast<uint32_t>(capacity);
    }
    return offset;
}

} // namespace

Archetype::Archetype(std::vector<ComponentTypeId> types, int index)
    : _types(std::move(types))
    , _index(index) {
    // The types are sorted, so the last has the highest id; an empty list still gets one slot.
    const ComponentTypeId largest = _types.empty() ? 0 : _types.back();
    _slots.assign(static_cast<size_t>(largest) + 1, ABSENT);
    uint32_t bytesPerEntity = sizeof(Entity);
    for (const ComponentTypeId type : _types) {
        const ComponentTypeInfo& info = GetComponentTypeInfo(type);
        switch (info.Kind) {
            case ComponentKind::Tag:
                _slots[type] = TAG;
                break;
            case ComponentKind::Shared:
                Expect(_sharedTypes.size() < MAX_SHARED_PER_ARCHETYPE,
                       "too many shared component types on one entity");
                // The first shared type is stored as -3, the second as -4, and GetSharedIndex
                // subtracts again. Tags and shared types add nothing to the bytes per entity.
                _slots[type] = static_cast<int16_t>(SHARED_BASE - _sharedTypes.size());
                _sharedTypes.push_back(type);
                break;
            case ComponentKind::Data:
            case ComponentKind::Buffer:
                _slots[type] = static_cast<int16_t>(_columns.size());
                _columns.push_back({type, info.Kind, 0, info.ColumnSize});
                bytesPerEntity += info.ColumnSize;
                break;
        }
    }
    _isTemplate = Has(TypeIdOf<TemplateMark>());
    _isDisabled = Has(TypeIdOf<DisabledMark>());

    // As many entities as fit once the columns are aligned; a chunk of tags alone holds the most.
    int capacity = std::max(1, static_cast<int>(CHUNK_BYTES / bytesPerEntity));
    // The division above ignores alignment gaps, so it gives an upper bound and the search needs
    // to go only downwards.
    while (capacity > 1 && LayOut(_columns, capacity) > static_cast<uint32_t>(CHUNK_BYTES)) {
        --capacity;
    }
    // At a capacity of 1 the loop stops before calling LayOut, so this call also sets the offsets.
    Expect(LayOut(_columns, capacity) <= static_cast<uint32_t>(CHUNK_BYTES),
           "an entity's components do not fit in one chunk");
    _capacity = capacity;
}

} // namespace engine
