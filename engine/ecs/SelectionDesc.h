#pragma once

#include "engine/ecs/Archetype.h"
#include "engine/ecs/ComponentType.h"

#include <type_traits>
#include <vector>

namespace engine {

/// What a selection asks for: the component types an entity must have (each read-only or written),
/// those it must not have, optional components it may access where present, and whether template
/// and disabled entities count. `Of<const Position, Velocity>()` reads Position and writes
/// Velocity.
class SelectionDesc {
public:
    /// Required components; `const T` is read-only access, `T` is written. Tags need no access.
    template <class... Ts>
    static SelectionDesc Of() {
        SelectionDesc desc;
        (desc.AddRequired<Ts>(), ...);
        return desc;
    }

    /// More required components (same access rules as Of).
    template <class... Ts>
    SelectionDesc& With() {
        (AddRequired<Ts>(), ...);
        return *this;
    }

    /// Components an entity must not have.
    template <class... Ts>
    SelectionDesc& Without() {
        (AddSorted(Excluded, TypeIdOf<Ts>()), ...);
        return *this;
    }

    /// Components that chunk-level work may access where present, without requiring them.
    template <class... Ts>
    SelectionDesc& Optional() {
        (AddAccess(TypeIdOf<Ts>(), std::is_const_v<Ts>), ...);
        return *this;
    }

    /// Lets template entities match (they are skipped otherwise).
    SelectionDesc& IncludeTemplates() {
        WithTemplates = true;
        return *this;
    }

    /// Lets disabled entities match (they are skipped otherwise).
    SelectionDesc& IncludeDisabled() {
        WithDisabled = true;
        return *this;
    }

    /// True when the archetype's entities belong to this selection.
    bool Matches(const Archetype& archetype) const;

    bool ReadsOrWrites(ComponentTypeId type) const;

    bool Writes(ComponentTypeId type) const;

    bool Requires(ComponentTypeId type) const;

    friend bool operator==(const SelectionDesc&, const SelectionDesc&) = default;

    std::vector<ComponentTypeId> Required; // sorted
    std::vector<ComponentTypeId> Excluded; // sorted
    std::vector<ComponentTypeId> Reads;    // sorted; read-only access
    std::vector<ComponentTypeId> Written;  // sorted; written access
    bool WithTemplates = false;
    bool WithDisabled = false;

private:
    template <class T>
    void AddRequired() {
        const ComponentTypeId type = TypeIdOf<T>();
        AddSorted(Required, type);
        AddAccess(type, std::is_const_v<T>);
    }

    void AddAccess(ComponentTypeId type, bool readOnly);

    static void AddSorted(std::vector<ComponentTypeId>& list, ComponentTypeId type);
};

} // namespace engine
