#pragma once

#include "engine/render/GlObjects.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {

/// An axis-aligned box (min and max corners).
struct Bounds {
    glm::vec3 Min{0.0f};
    glm::vec3 Max{0.0f};

    glm::vec3 GetCenter() const { return (Min + Max) * 0.5f; }

    glm::vec3 GetSize() const { return Max - Min; }
};

/// Triangles to draw: positions, optional normals and texture coordinates, and indices. A mesh
/// without normals is flat-shaded from screen-space derivatives, so corners can be shared (a cube
/// in 8 vertices). The vertex lists are kept in memory and sent to the GPU at the first draw after
/// a change (MarkChanged). Share a mesh between drawers with std::shared_ptr. Main thread only.
class Mesh {
public:
    std::vector<glm::vec3> Positions;
    std::vector<glm::vec3> Normals; // empty, or one per position
    std::vector<glm::vec2> Uvs;     // empty, or one per position
    std::vector<uint32_t> Indices;  // three per triangle, counter-clockwise seen from outside

    /// Set on a box made by CreateBox: the renderer may draw its instances as one shaded point
    /// each, which costs one vertex per box instead of eight.
    std::optional<glm::vec3> BoxHalfExtents;

    /// A box centred on the origin: 8 shared corners, 12 triangles, no normals.
    static Mesh CreateBox(glm::vec3 halfExtents);

    /// A flat rectangle in the XZ plane, facing +Y, centred on the origin, with texture
    /// coordinates (0, 0) at (-x, +z) ... (1, 1) at (+x, -z), so the picture reads from above.
    static Mesh CreatePlane(glm::vec2 size);

    /// A rectangle in the XY plane facing +Z (towards a camera looking down -Z), centred on the
    /// origin, texture (0, 0) at the bottom-left: sprites and screen quads.
    static Mesh CreateQuad(glm::vec2 size);

    /// A sphere of the radius, with smooth normals.
    static Mesh CreateSphere(float radius, int segments = 16, int rings = 12);

    /// The smallest axis-aligned box holding every vertex position (min = +max float and max =
    /// -max float for a mesh without vertices).
    Bounds GetBounds() const;

    /// Says that the lists changed, so the next draw uploads them again.
    void MarkChanged() { _uploaded = false; }

    /// Makes sure the GPU holds this mesh and binds its vertex array (renderer only).
    void Bind();

    int GetIndexCount() const { return static_cast<int>(Indices.size()); }

private:
    GlVertexArray _vertexArray;
    GlBuffer _vertices;
    GlBuffer _indices;
    bool _uploaded = false;
};

} // namespace engine
