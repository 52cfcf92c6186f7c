#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeName.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace engine {

/// Small, dense id of a component type, the same for the whole process.
using ComponentTypeId = uint16_t;

/// How a component type is stored.
enum class ComponentKind : uint8_t {
    Data,   // one value per entity, in a chunk column
    Tag,    // an empty type: presence only, no storage
    Buffer, // a dynamic buffer per entity, with inline capacity in the chunk
    Shared, // one value per chunk; entities sharing a value sit together
};

/// A dynamic-buffer element type declares its inline capacity (elements kept in the chunk before
/// the buffer spills to the heap): `static constexpr int BUFFER_INLINE_CAPACITY = 8;`.
template <class T>
concept BufferElementType = requires {
    { T::BUFFER_INLINE_CAPACITY } -> std::convertible_to<int>;
};

/// A shared component type says so with `static constexpr bool IS_SHARED_COMPONENT = true;` and
/// compares with ==. Its value is kept once per chunk; pointers inside it are shared by reference.
template <class T>
concept SharedComponentType = requires {
    requires T::IS_SHARED_COMPONENT;
    { std::declval<const T&>() == std::declval<const T&>() } -> std::convertible_to<bool>;
};

/// An empty type is a tag: only its presence counts.
template <class T>
concept TagComponentType = std::is_empty_v<T>;

/// Lists the Entity fields of a component or buffer element type, so that command-buffer playback
/// can resolve the placeholders of entities that the same buffer creates. Specialise it for each
/// type that holds entities:
/// `template <> struct engine::EntityFields<Parent> { static constexpr std::array
/// MEMBERS{&Parent::Value}; };`
template <class T>
struct EntityFields {
    static constexpr std::array<Entity T::*, 0> MEMBERS{};
};

/// Maps an entity (a placeholder, above all) to what it stands for; context is the caller's.
using EntityRemapFunction = Entity (*)(const void* context, Entity entity);

/// What the world needs to know of a component type to store it without knowing the type.
struct ComponentTypeInfo {
    std::string_view Name; // as saved worlds know it: see SavedName
    ComponentKind Kind = ComponentKind::Data;
    uint32_t ValueSize = 0;      // sizeof the type (of one element, for buffers); 0 for tags
    uint32_t ValueAlignment = 1; // alignof the type
    uint32_t ColumnSize = 0;     // bytes per entity in a chunk; 0 for tags and shared components
    uint32_t InlineCapacity = 0; // buffers: elements kept in the chunk
    // Rewrites the entity fields of count values (null when the type has none).
    void (*RemapEntities)(void* values, int count, EntityRemapFunction remap,
                          const void* context) = nullptr;
    // Shared components: value equality.
    bool (*Equals)(const void* a, const void* b) = nullptr;
};

/// The largest number of component types one process may declare.
inline constexpr int MAX_COMPONENT_TYPES = 1024;

/// The information registered for a type id.
const ComponentTypeInfo& GetComponentTypeInfo(ComponentTypeId type);

/// How many component types have been registered so far.
int GetComponentTypeCount();

namespace detail {

ComponentTypeId RegisterComponentType(const ComponentTypeInfo& info);

// Header of a dynamic buffer inside its chunk column; the inline elements follow it. A null Heap
// means the elements are inline and the capacity is the type's inline capacity.
struct BufferHeader {
    std::byte* Heap = nullptr;
    int32_t Size = 0;
    int32_t Capacity = 0; // heap capacity; unused while inline
};

static_assert(sizeof(BufferHeader) == 16);

// Values may sit unaligned in a command buffer's byte stream: copy them out and back.
template <class T>
void RemapEntityFields(void* values, int count, EntityRemapFunction remap, const void* context) {
    auto* bytes = static_cast<unsigned char*>(values);
    for (int i = 0; i < count; ++i) {
        T value;
        std::memcpy(&value, bytes + sizeof(T) * static_cast<size_t>(i), sizeof(T));
        for (Entity T::*member : EntityFields<T>::MEMBERS) {
            value.*member = remap(context, value.*member);
        }
        std::memcpy(bytes + sizeof(T) * static_cast<size_t>(i), &value, sizeof(T));
    }
}

template <class T>
bool SharedEquals(const void* a, const void* b) {
    T first;
    T second;
    std::memcpy(&first, a, sizeof(T));
    std::memcpy(&second, b, sizeof(T));
    return first == second;
}

constexpr uint32_t AlignUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

template <class T>
ComponentTypeInfo MakeComponentTypeInfo() {
    static_assert(std::is_trivially_copyable_v<T>,
                  "components live in chunks and are moved with memcpy: keep them trivially "
                  "copyable");
    static_assert(std::is_class_v<T>, "components are structs");
    static_assert(alignof(T) <= 16, "chunk columns align to at most 16 bytes");
    ComponentTypeInfo info;
    info.Name = SavedName<T>();
    info.ValueAlignment = alignof(T);
    if constexpr (EntityFields<T>::MEMBERS.size() > 0) {
        info.RemapEntities = &RemapEntityFields<T>;
    }
    if constexpr (BufferElementType<T>) {
        static_assert(T::BUFFER_INLINE_CAPACITY >= 0);
        info.Kind = ComponentKind::Buffer;
        info.ValueSize = sizeof(T);
        info.InlineCapacity = T::BUFFER_INLINE_CAPACITY;
        info.ColumnSize = AlignUp(static_cast<uint32_t>(sizeof(BufferHeader))
                                      + static_cast<uint32_t>(sizeof(T)) * info.InlineCapacity,
                                  16);
    } else if constexpr (SharedComponentType<T>) {
        info.Kind = ComponentKind::Shared;
        info.ValueSize = sizeof(T);
        info.Equals = &SharedEquals<T>;
    } else if constexpr (TagComponentType<T>) {
        info.Kind = ComponentKind::Tag;
    } else {
        info.Kind = ComponentKind::Data;
        info.ValueSize = sizeof(T);
        info.ColumnSize = sizeof(T);
    }
    return info;
}

template <class T>
struct TypeIdHolder {
    static ComponentTypeId Get() {
        static const ComponentTypeId id = RegisterComponentType(MakeComponentTypeInfo<T>());
        return id;
    }
};

} // namespace detail

/// The id of component type T (const and volatile ignored), registering it on first use.
template <class T>
ComponentTypeId TypeIdOf() {
    return detail::TypeIdHolder<std::remove_cv_t<T>>::Get();
}

} // namespace engine
