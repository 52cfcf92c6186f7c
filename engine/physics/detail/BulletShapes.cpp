/*
 * Checks collider descriptions, measures them and turns them into Bullet shapes. The two checks
 * answer with a message for the first problem they meet, or an empty string when there is none.
 * FindHullProblem judges a point cloud by itself, while the other functions reach a mesh through
 * its handle, an index into the span the caller passes in. A collider has to pass
 * FindColliderProblem before CreateShape, which relies on its mesh being found. No state is kept
 * between calls.
 */
#include "engine/physics/detail/BulletShapes.h"

#include <btBulletCollisionCommon.h>
#include <fmt/format.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace engine::detail {

namespace {

bool IsPositive(float value) {
    return std::isfinite(value) && value > 0.0f;
}

// The result points into the caller's span, so it lives no longer than that storage. Null covers
// both a null handle and an index past the end.
const ConvexMeshData* FindMesh(ConvexMeshHandle handle, std::span<const ConvexMeshData> meshes) {
    if (handle.IsNull() || static_cast<size_t>(handle.Index) >= meshes.size()) {
        return nullptr;
    }
    return &meshes[static_cast<size_t>(handle.Index)];
}

// The point of points farthest from what distance measures.
template <class Distance>
std::pair<size_t, float> Farthest(std::span<const glm::vec3> points, Distance distance) {
    size_t best = 0;
    // Starting below zero lets the first point win even at distance 0. The strict comparison then
    // keeps the earliest of equal points.
    float bestDistance = -1.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        const float d = distance(points[i]);
        if (d > bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return {best, bestDistance};
}

} // namespace

// The order of the tests matters: each one proves a length is not near zero before the next step
// divides by it or normalizes with it.
std::string FindHullProblem(std::span<const glm::vec3> points) {
    if (points.size() < 4) {
        return fmt::format("a convex mesh needs at least 4 points, got {}", points.size());
    }
    for (const glm::vec3& point : points) {
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
            return "a convex mesh's points must be finite";
        }
    }
    // Grow a tetrahedron from the extreme points: a hull without volume has no fourth corner.
    const glm::vec3 a = points[0];
    // By the triangle inequality no two points are more than twice ab apart, so ab is a fair
    // measure of the cloud's size.
    const auto [bIndex, ab] = Farthest(points, [a](glm::vec3 p) { return glm::length(p - a); });
    const glm::vec3 b = points[bIndex];
    // Flatness is judged relative to size: with ab = 2 the cloud must leave the line and the plane
    // by more than 0.0002. The floor of 1e-6 keeps the tolerance at 1e-10 or more, so coincident
    // points, with ab = 0, fail the next test.
    const float tolerance = std::max(ab, 1e-6f) * 1e-4f;
    if (ab <= tolerance) {
        return "a convex mesh's points all lie at one place";
    }
    const glm::vec3 axis = (b - a) / ab;
    // axis has unit length, so the cross product's length is the distance from the line through a
    // and b.
    const auto [cIndex, offLine] =
        Farthest(points, [a, axis](glm::vec3 p) { return glm::length(glm::cross(p - a, axis)); });
    if (offLine <= tolerance) {
        return "a convex mesh's points all lie on one line";
    }
    // The third corner is off the line, so the edges are not parallel and their cross product has
    // a direction. With a unit normal the dot product is the distance from the plane, and abs
    // accepts a fourth corner on either side.
    const glm::vec3 normal = glm::normalize(glm::cross(b - a, points[cIndex] - a));
    const auto [dIndex, offPlane] =
        Farthest(points, [a, normal](glm::vec3 p) { return std::abs(glm::dot(p - a, normal)); });
    (void)dIndex;
    if (offPlane <= tolerance) {
        return "a convex mesh's points all lie in one plane";
    }
    return {};
}

std::string FindColliderProblem(const Collider& collider, std::span<const ConvexMeshData> meshes) {
    switch (collider.Shape) {
        case ColliderShape::Box:
            if (!IsPositive(collider.HalfExtents.x) || !IsPositive(collider.HalfExtents.y)
                || !IsPositive(collider.HalfExtents.z)) {
                return fmt::format("a box needs positive, finite half extents, got ({}, {}, {})",
                                   collider.HalfExtents.x, collider.HalfExtents.y,
                                   collider.HalfExtents.z);
            }
            break;
        case ColliderShape::Sphere:
            if (!IsPositive(collider.Radius)) {
                return fmt::format("a sphere needs a positive, finite radius, got {}",
                                   collider.Radius);
            }
            break;
        case ColliderShape::Capsule:
            // A half height of 0 is allowed: the capsule is then just its two round ends, a
            // sphere.
            if (!IsPositive(collider.Radius) || !std::isfinite(collider.HalfHeight)
                || collider.HalfHeight < 0.0f) {
                return fmt::format("a capsule needs a positive radius and a half height of at "
                                   "least 0, got radius {} and half height {}",
                                   collider.Radius, collider.HalfHeight);
            }
            break;
        case ColliderShape::ConvexMesh:
            if (FindMesh(collider.Mesh, meshes) == nullptr) {
                return fmt::format("a convex mesh collider names mesh {}, which this world does "
                                   "not have (make it with CreateConvexMesh)",
                                   collider.Mesh.Index);
            }
            break;
        default:
            return fmt::format("unknown collider shape {}", static_cast<int>(collider.Shape));
    }
    // NaN compares false with everything, so the range test alone would let it through; isfinite
    // stops it.
    if (!std::isfinite(collider.Friction) || collider.Friction < 0.0f) {
        return fmt::format("friction must be finite and at least 0, got {}", collider.Friction);
    }
    if (!std::isfinite(collider.Restitution) || collider.Restitution < 0.0f
        || collider.Restitution > 1.0f) {
        return fmt::format("restitution must be in [0, 1], got {}", collider.Restitution);
    }
    return {};
}

// Gives the farthest reach from the collider's origin, then the smallest half width, both before
// any scale. A box of half extents (1, 2, 2) gives 3 and 1; a capsule of radius 0.5 and half
// height 1 gives 1.5 and 0.5.
ColliderSizes MeasureCollider(const Collider& collider, std::span<const ConvexMeshData> meshes) {
    switch (collider.Shape) {
        case ColliderShape::Box: {
            const glm::vec3 h = collider.HalfExtents;
            return {glm::length(h), std::min({h.x, h.y, h.z})};
        }
        case ColliderShape::Sphere:
            return {collider.Radius, collider.Radius};
        case ColliderShape::Capsule:
            return {collider.Radius + collider.HalfHeight, collider.Radius};
        case ColliderShape::ConvexMesh: {
            const ConvexMeshData* mesh = FindMesh(collider.Mesh, meshes);
            if (mesh == nullptr) {
                return {};
            }
            // Inverted infinite bounds let the first point set both corners.
            glm::vec3 low(INFINITY);
            glm::vec3 high(-INFINITY);
            float radius = 0.0f;
            for (const glm::vec3& point : mesh->Points) {
                low = glm::min(low, point);
                high = glm::max(high, point);
                // Reach is taken from the mesh's origin, not its centre: points spanning x from 2
                // to 4 have a half width of 1 there but a reach of at least 4.
                radius = std::max(radius, glm::length(point));
            }
            const glm::vec3 half = (high - low) * 0.5f;
            return {radius, std::min({half.x, half.y, half.z})};
        }
    }
    return {};
}

// The caller owns the result, which is null for a shape value outside the cases.
std::unique_ptr<btCollisionShape> CreateShape(const Collider& collider,
                                              std::span<const ConvexMeshData> meshes,
                                              glm::vec3 scale, float margin) {
    std::unique_ptr<btCollisionShape> shape;
    switch (collider.Shape) {
        case ColliderShape::Box: {
            const glm::vec3 h = collider.HalfExtents * scale;
            // A box keeps its margin inside its extents: setting it keeps the outer size.
            shape = std::make_unique<btBoxShape>(btVector3(h.x, h.y, h.z));
            shape->setMargin(margin);
            break;
        }
        case ColliderShape::Sphere:
            shape = std::make_unique<btSphereShape>(collider.Radius);
            shape->setLocalScaling(btVector3(scale.x, scale.y, scale.z));
            break;
        case ColliderShape::Capsule:
            // Bullet takes the full distance between the centres of the round ends, so a half
            // height of 1 is passed as 2.
            shape = std::make_unique<btCapsuleShape>(collider.Radius, collider.HalfHeight * 2.0f);
            shape->setLocalScaling(btVector3(scale.x, scale.y, scale.z));
            break;
        case ColliderShape::ConvexMesh: {
            // The mesh is used without a null test, so the handle must be valid for this same
            // span.
            const ConvexMeshData* mesh = FindMesh(collider.Mesh, meshes);
            auto hull = std::make_unique<btConvexHullShape>();
            for (const glm::vec3& point : mesh->Points) {
                // Passing false puts off the bounds update, which recalcLocalAabb then does once
                // instead of once per point.
                hull->addPoint(btVector3(point.x, point.y, point.z), false);
            }
            hull->recalcLocalAabb();
            hull->setLocalScaling(btVector3(scale.x, scale.y, scale.z));
            // Unlike a box, a hull has its margin added outside its points.
            hull->setMargin(margin);
            shape = std::move(hull);
            break;
        }
    }
    // Spheres and capsules keep the margin Bullet gives them: it is their radius.
    return shape;
}

} // namespace engine::detail
