#pragma once

#include <glm/gtc/type_precision.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace engine {

/// One vertex of a UI mesh, in the layout the renderer draws. A default-constructed vertex is the
/// UI's default vertex: white, facing the viewer (+z), texture coordinates at zero.
struct UiMeshVertex {
    glm::vec3 Position{0.0f}; // rect-local in a graphic's mesh, world space in a draw list
    glm::u8vec4 Color{255, 255, 255, 255};
    glm::vec2 Uv0{0.0f}; // coordinate in the graphic's texture, (0, 0) lower-left
    glm::vec2 Uv1{0.0f}; // Uv1..Uv3: spare channels a graphic may fill; zero otherwise
    glm::vec2 Uv2{0.0f};
    glm::vec2 Uv3{0.0f};
    glm::vec3 Normal{0.0f, 0.0f, 1.0f};
    glm::vec4 Tangent{1.0f, 0.0f, 0.0f, 1.0f};

    friend bool operator==(const UiMeshVertex&, const UiMeshVertex&) = default;
};

/// A graphic's triangles: vertices and an index list, three indices per triangle, each turning
/// counter-clockwise with x to the right and y up. Built from scratch at every rebuild.
struct UiMesh {
    std::vector<UiMeshVertex> Vertices;
    std::vector<uint32_t> Indices;

    void Clear() {
        Vertices.clear();
        Indices.clear();
    }

    int GetTriangleCount() const { return static_cast<int>(Indices.size() / 3); }

    /// Appends an indexed triangle list; its indices count from its own first vertex.
    void AddIndexedTriangles(std::span<const UiMeshVertex> vertices,
                             std::span<const uint32_t> indices) {
        const auto base = static_cast<uint32_t>(Vertices.size());
        Vertices.insert(Vertices.end(), vertices.begin(), vertices.end());
        for (const uint32_t index : indices) {
            Indices.push_back(base + index);
        }
    }
};

/// A colour of four floats (0..1 per channel) as 8-bit channels, rounded to nearest after clamping.
glm::u8vec4 ToColor32(glm::vec4 color);

} // namespace engine
