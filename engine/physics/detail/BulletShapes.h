#pragma once

#include "engine/core/Result.h"
#include "engine/physics/Collider.h"

#include <glm/vec3.hpp>

#include <memory>
#include <span>
#include <string>
#include <vector>

class btCollisionShape;

namespace engine::detail {

/// A convex hull as registered: its points, in the body's space.
struct ConvexMeshData {
    std::vector<glm::vec3> Points;
};

/// Sizes of a collider that the layer tunes by: the radius of its bounding sphere and the
/// smallest distance from its centre to its surface along an axis, in units.
struct ColliderSizes {
    float BoundingRadius = 0.0f;
    float InnerRadius = 0.0f;
};

/// Why a collider cannot make a shape ("a box needs positive, finite half extents, got ..."),
/// or an empty string when it can. meshes holds the registered hulls.
std::string FindColliderProblem(const Collider& collider, std::span<const ConvexMeshData> meshes);

/// Why a hull of these points would be degenerate, or an empty string when it is sound.
std::string FindHullProblem(std::span<const glm::vec3> points);

ColliderSizes MeasureCollider(const Collider& collider, std::span<const ConvexMeshData> meshes);

/// A Bullet shape for a sound collider, scaled per axis (scene objects), with the given margin.
std::unique_ptr<btCollisionShape> CreateShape(const Collider& collider,
                                              std::span<const ConvexMeshData> meshes,
                                              glm::vec3 scale, float margin);

} // namespace engine::detail
