#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace engine {

/// A handle on an entity of a World: the index of its slot and the slot's version when the entity
/// was made. The default handle is null. Once the entity is destroyed every handle on it is stale
/// for good, since the slot's next entity gets another version. A negative index marks a
/// placeholder made by a command buffer, which stands for the entity until the buffer plays back.
struct Entity {
    int32_t Index = 0;
    int32_t Version = 0; // 0 only in the null handle; live entities start at 1

    /// True for the default handle.
    bool IsNull() const { return Index == 0 && Version == 0; }

    /// True for a command buffer's stand-in for an entity it will make.
    bool IsPlaceholder() const { return Index < 0; }

    friend bool operator==(Entity, Entity) = default;

    /// Orders by index, then version (sorted lists, maps).
    friend bool operator<(Entity a, Entity b) {
        return a.Index != b.Index ? a.Index < b.Index : a.Version < b.Version;
    }
};

static_assert(std::is_trivially_copyable_v<Entity>);

} // namespace engine

/// Hashes an entity handle for unordered containers (the physics layer maps entities to bodies).
template <>
struct std::hash<engine::Entity> {
    size_t operator()(engine::Entity entity) const noexcept {
        const uint64_t bits = (static_cast<uint64_t>(static_cast<uint32_t>(entity.Version)) << 32)
                              | static_cast<uint32_t>(entity.Index);
        return std::hash<uint64_t>{}(bits);
    }
};
