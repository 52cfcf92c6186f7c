/*
 * Decides which archetypes a selection takes in and records how each component type is accessed.
 * The four type lists stay sorted and free of duplicates, which the binary searches need and which
 * lets two descriptions built in different orders compare equal. A type is in Reads or Written,
 * not both, because AddAccess settles the overlap.
 */
#include "engine/ecs/SelectionDesc.h"

#include "engine/ecs/EntityMarks.h"

#include <algorithm>

namespace engine {

namespace {

bool Contains(const std::vector<ComponentTypeId>& list, ComponentTypeId type) {
    return std::binary_search(list.begin(), list.end(), type);
}

} // namespace

// Optional components play no part here, as they are added to the access lists but not to
// Required. With Required empty, only exclusions and the two marks can reject an archetype.
bool SelectionDesc::Matches(const Archetype& archetype) const {
    for (const ComponentTypeId type : Required) {
        if (!archetype.Has(type)) {
            return false;
        }
    }
    for (const ComponentTypeId type : Excluded) {
        if (archetype.Has(type)) {
            return false;
        }
    }
    // Asking for the mark itself also lets marked entities in.
    if (archetype.IsTemplate() && !WithTemplates && !Requires(TypeIdOf<TemplateMark>())) {
        return false;
    }
    if (archetype.IsDisabled() && !WithDisabled && !Requires(TypeIdOf<DisabledMark>())) {
        return false;
    }
    return true;
}

bool SelectionDesc::ReadsOrWrites(ComponentTypeId type) const {
    return Contains(Reads, type) || Contains(Written, type);
}

bool SelectionDesc::Writes(ComponentTypeId type) const {
    return Contains(Written, type);
}

bool SelectionDesc::Requires(ComponentTypeId type) const {
    return Contains(Required, type);
}

void SelectionDesc::AddAccess(ComponentTypeId type, bool readOnly) {
    const ComponentKind kind = GetComponentTypeInfo(type).Kind;
    // Tags hold no data to read or write; AddRequired still lists them in Required, so they do
    // filter.
    if (kind == ComponentKind::Tag) {
        return;
    }
    // Shared values change only through structural changes: reading them is all a job can do.
    if (readOnly || kind == ComponentKind::Shared) {
        // Write access wins in either order: T then const T stays in Written, and const T then T
        // moves from Reads to Written.
        if (!Contains(Written, type)) {
            AddSorted(Reads, type);
        }
        return;
    }
    const auto read = std::lower_bound(Reads.begin(), Reads.end(), type);
    if (read != Reads.end() && *read == type) {
        Reads.erase(read); // written access covers reading
    }
    AddSorted(Written, type);
}

void SelectionDesc::AddSorted(std::vector<ComponentTypeId>& list, ComponentTypeId type) {
    // Finds the first entry not less than type, which is both where a duplicate would be and where
    // to insert: adding 4 to {2, 5} gives {2, 4, 5}.
    const auto at = std::lower_bound(list.begin(), list.end(), type);
    if (at == list.end() || *at != type) {
        list.insert(at, type);
    }
}

} // namespace engine
