#pragma once

#include "engine/physics/Collider.h"

#include <glm/vec3.hpp>

#include <span>
#include <string>
#include <vector>

namespace engine::granular {

/// One face of a convex hull: its plane (outward normal, offset along it) and its corners, in
/// order counterclockwise as seen from outside.
struct HullFace {
    glm::vec3 Normal{0.0f};
    float Offset = 0.0f;
    uint32_t First = 0; // into GrainShape::Corners
    uint32_t Count = 0;
};

/// The solid of a collider as grains meet it, in the collider's own space.
struct GrainShape {
    ColliderShape Kind = ColliderShape::Box;
    glm::vec3 Centre{0.0f};      // box: a hull that is a box in its own axes keeps its offset here
    glm::vec3 HalfExtents{0.0f}; // box
    float Radius = 0.0f;         // sphere, capsule
    float HalfHeight = 0.0f;     // capsule, along local y
    std::vector<HullFace> Faces; // convex hull
    std::vector<glm::vec3> Corners;
    glm::vec3 Low{0.0f}; // bounds in the collider's space
    glm::vec3 High{0.0f};
};

/// Where a point is against a shape's surface.
struct SurfacePoint {
    glm::vec3 Point{0.0f};  // on the surface
    glm::vec3 Normal{0.0f}; // outward, unit length
    float Distance = 0.0f;  // from the surface along Normal: negative inside
};

/// The largest hull the solver takes: its faces are found by testing every triple of corners.
inline constexpr size_t MAX_HULL_POINTS = 64;

/// Builds the grain solver's form of a sound collider (hull: the points of its convex mesh, if it
/// has one), or says why grains cannot meet it.
std::string MakeGrainShape(const Collider& collider, std::span<const glm::vec3> hull,
                           GrainShape& out);

/// The surface point nearest to p, both in the shape's space. For p inside, the face is the one
/// that a point moving from `from` to p crossed last (else the nearest): a grain is pushed back
/// out of the side it came from, so a thin sheet cannot be passed through.
SurfacePoint FindSurface(const GrainShape& shape, glm::vec3 p, glm::vec3 from);

} // namespace engine::granular
