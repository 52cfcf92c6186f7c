#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <type_traits>

namespace engine {

/// The solid a collider stands for, in the body's own space, centred on its position.
enum class ColliderShape : uint8_t {
    Box,        // HalfExtents
    Sphere,     // Radius
    Capsule,    // Radius and HalfHeight, along local Y
    ConvexMesh, // Mesh, a hull made with PhysicsWorld::CreateConvexMesh
};

/// Names a convex hull registered with a physics world.
struct ConvexMeshHandle {
    int32_t Index = -1; // -1: none

    bool IsNull() const { return Index < 0; }

    friend bool operator==(ConvexMeshHandle, ConvexMeshHandle) = default;
};

/// What a collider reports besides taking part in contacts.
enum class ColliderFlags : uint8_t {
    None = 0,
    RaiseCollisionEvents = 1 << 0, // a pair in contact is reported when either collider says so
    Trigger = 1 << 1,              // no contact response; overlaps are reported as trigger events
    Grain = 1 << 2, // a sand grain: a sphere of the shape's inner radius in the granular solver
};

constexpr ColliderFlags operator|(ColliderFlags a, ColliderFlags b) {
    return static_cast<ColliderFlags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

constexpr bool HasFlag(ColliderFlags flags, ColliderFlags flag) {
    return (static_cast<uint8_t>(flags) & static_cast<uint8_t>(flag)) != 0;
}

/// The shape and surface of a physics body. An entity with a Collider and a Velocity is a dynamic
/// body; with a Collider and no Velocity it is static (and moves only when its transform is
/// written, or with its parent when it has one). Colliders are not scaled by the world matrix.
struct Collider {
    ColliderShape Shape = ColliderShape::Box;
    ColliderFlags Flags = ColliderFlags::None;
    glm::vec3 HalfExtents{0.5f}; // box, units
    float Radius = 0.5f;         // sphere and capsule, units
    float HalfHeight = 0.5f;     // capsule: half the length of its straight part, units
    ConvexMeshHandle Mesh;       // convex mesh
    float Friction = 0.5f;       // Coulomb coefficient; a pair uses the product of both
    float Restitution = 0.0f;    // bounciness in [0, 1]; a pair uses the product of both

    static Collider MakeBox(glm::vec3 halfExtents, ColliderFlags flags = ColliderFlags::None) {
        Collider collider;
        collider.Shape = ColliderShape::Box;
        collider.HalfExtents = halfExtents;
        collider.Flags = flags;
        return collider;
    }

    static Collider MakeSphere(float radius, ColliderFlags flags = ColliderFlags::None) {
        Collider collider;
        collider.Shape = ColliderShape::Sphere;
        collider.Radius = radius;
        collider.Flags = flags;
        return collider;
    }

    static Collider MakeCapsule(float radius, float halfHeight,
                                ColliderFlags flags = ColliderFlags::None) {
        Collider collider;
        collider.Shape = ColliderShape::Capsule;
        collider.Radius = radius;
        collider.HalfHeight = halfHeight;
        collider.Flags = flags;
        return collider;
    }

    static Collider MakeConvexMesh(ConvexMeshHandle mesh,
                                   ColliderFlags flags = ColliderFlags::None) {
        Collider collider;
        collider.Shape = ColliderShape::ConvexMesh;
        collider.Mesh = mesh;
        collider.Flags = flags;
        return collider;
    }

    bool RaisesCollisionEvents() const {
        return HasFlag(Flags, ColliderFlags::RaiseCollisionEvents);
    }

    bool IsTrigger() const { return HasFlag(Flags, ColliderFlags::Trigger); }

    bool IsGrain() const { return HasFlag(Flags, ColliderFlags::Grain); }

    friend bool operator==(const Collider&, const Collider&) = default;
};

static_assert(std::is_trivially_copyable_v<Collider>); // chunks move components with memcpy

} // namespace engine
