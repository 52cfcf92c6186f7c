#pragma once

#include "engine/ecs/ComponentType.h"
#include "engine/ecs/Entity.h"

#include <array>

// Components used across the entity-world tests: plain data, tags, a buffer element and a shared
// render-mesh-like value whose material is shared by reference.
namespace testing_support {

struct Position {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
};

struct Velocity {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
};

struct Health {
    int Value = 0;
};

struct GrainTag {};

struct PlayerTag {};

struct Target {
    engine::Entity Value;
};

struct Waypoint {
    static constexpr int BUFFER_INLINE_CAPACITY = 8;
    int Id = 0;
    engine::Entity Next;
};

struct Mesh {
    int VertexCount = 0;
};

struct Material {
    std::array<float, 4> MainColor{1.0f, 1.0f, 1.0f, 1.0f};
};

struct MeshAndMaterial {
    static constexpr bool IS_SHARED_COMPONENT = true;
    const Mesh* MeshUsed = nullptr;
    Material* MaterialUsed = nullptr;

    friend bool operator==(const MeshAndMaterial&, const MeshAndMaterial&) = default;
};

} // namespace testing_support

template <>
struct engine::EntityFields<testing_support::Target> {
    static constexpr std::array MEMBERS{&testing_support::Target::Value};
};

template <>
struct engine::EntityFields<testing_support::Waypoint> {
    static constexpr std::array MEMBERS{&testing_support::Waypoint::Next};
};
