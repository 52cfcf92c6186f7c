/*
 * Builds triangle meshes as plain lists in memory and copies them to GL buffers when they are
 * first bound. The Create functions fill the vectors and make no GL calls, so a mesh can be built
 * before a context exists. Bind then creates the GL objects once and packs the separate lists into
 * one interleaved buffer of eight floats per vertex. It repeats that upload only while _uploaded
 * is false, so edits to the lists stay invisible to the GPU until MarkChanged is called.
 */
#include "engine/render/Mesh.h"

#include "engine/render/GlContext.h"
#include "engine/render/VertexLayout.h"

#include <GLES3/gl3.h>
#include <glm/common.hpp>
#include <glm/gtc/constants.hpp>

#include <cmath>
#include <limits>

namespace engine {

Mesh Mesh::CreateBox(glm::vec3 halfExtents) {
    Mesh mesh;
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the corner number picks one sign: corner 5 (binary 101) is (+x, -y, +z). The
        // index table below relies on this numbering.
        mesh.Positions.push_back({(corner & 1) != 0 ? halfExtents.x : -halfExtents.x,
                                  (corner & 2) != 0 ? halfExtents.y : -halfExtents.y,
                                  (corner & 4) != 0 ? halfExtents.z : -halfExtents.z});
    }
    // Corner index bits: 1 = +x, 2 = +y, 4 = +z. Two triangles per face, outward winding.
    mesh.Indices = {
        0, 4, 6, 0, 6, 2, // -x
        1, 3, 7, 1, 7, 5, // +x
        0, 1, 5, 0, 5, 4, // -y
        2, 6, 7, 2, 7, 3, // +y
        0, 2, 3, 0, 3, 1, // -z
        4, 5, 7, 4, 7, 6, // +z
    };
    // The renderer's instanced box path draws from this value and not from the vertex lists, so
    // anyone who rescales Positions later must update it too.
    mesh.BoxHalfExtents = halfExtents;
    return mesh;
}

Mesh Mesh::CreatePlane(glm::vec2 size) {
    Mesh mesh;
    const glm::vec2 half = size * 0.5f;
    mesh.Positions = {
        {-half.x, 0, half.y}, {half.x, 0, half.y}, {half.x, 0, -half.y}, {-half.x, 0, -half.y}};
    mesh.Normals.assign(4, {0, 1, 0});
    mesh.Uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Counter-clockwise seen from above: the edges 0-1 (+x) and 0-2 (+x, -z) have a cross product
    // along +Y.
    mesh.Indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

Mesh Mesh::CreateQuad(glm::vec2 size) {
    Mesh mesh;
    const glm::vec2 half = size * 0.5f;
    mesh.Positions = {
        {-half.x, -half.y, 0}, {half.x, -half.y, 0}, {half.x, half.y, 0}, {-half.x, half.y, 0}};
    mesh.Normals.assign(4, {0, 0, 1});
    mesh.Uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh.Indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

// Walks from the north pole (v = 0) to the south pole (v = 1). Both counts are divisors and must
// be at least 1. The defaults, 16 segments and 12 rings, give 17 * 13 = 221 vertices and 1152
// indices.
Mesh Mesh::CreateSphere(float radius, int segments, int rings) {
    Mesh mesh;
    for (int ring = 0; ring <= rings; ++ring) {
        const float v = static_cast<float>(ring) / static_cast<float>(rings);
        const float polar = v * glm::pi<float>();
        // Runs to segments inclusive, so the seam has two vertices at the same place, one with u =
        // 0 and one with u = 1. Sharing one would squeeze the whole texture backwards into the
        // last column.
        for (int segment = 0; segment <= segments; ++segment) {
            const float u = static_cast<float>(segment) / static_cast<float>(segments);
            const float azimuth = u * glm::two_pi<float>();
            const glm::vec3 normal{std::sin(polar) * std::cos(azimuth), std::cos(polar),
                                   -std::sin(polar) * std::sin(azimuth)};
            mesh.Positions.push_back(normal * radius);
            mesh.Normals.push_back(normal);
            mesh.Uvs.push_back({u, 1.0f - v});
        }
    }
    const auto row = static_cast<uint32_t>(segments + 1);
    for (uint32_t ring = 0; ring < static_cast<uint32_t>(rings); ++ring) {
        for (uint32_t segment = 0; segment < static_cast<uint32_t>(segments); ++segment) {
            // With 16 segments a row is 17 vertices, so ring 1, segment 2 gives a = 19 and b = 36,
            // hence triangles 19, 36, 20 and 20, 36, 37. In the rows at the poles one of the two
            // has no area.
            const uint32_t a = ring * row + segment;
            const uint32_t b = a + row;
            mesh.Indices.insert(mesh.Indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    return mesh;
}

Bounds Mesh::GetBounds() const {
    constexpr float LARGEST = std::numeric_limits<float>::max();
    // Starts inside out, so the first position replaces both corners. Nothing is cached: each call
    // walks the whole list.
    Bounds bounds{glm::vec3(LARGEST), glm::vec3(-LARGEST)};
    for (const glm::vec3& position : Positions) {
        bounds.Min = glm::min(bounds.Min, position);
        bounds.Max = glm::max(bounds.Max, position);
    }
    return bounds;
}

void Mesh::Bind() {
    if (!_vertexArray.IsUsable()) {
        GLuint names[2] = {0, 0};
        glGenVertexArrays(1, names);
        _vertexArray = GlVertexArray(names[0]);
        glGenBuffers(2, names);
        _vertices = GlBuffer(names[0]);
        _indices = GlBuffer(names[1]);
        // The new buffers are empty, whatever the flag said before.
        _uploaded = false;
    }
    // Must come before the buffer work: the element buffer binding and the attribute pointers are
    // recorded in the vertex array bound at that moment.
    glBindVertexArray(_vertexArray.Get());
    if (_uploaded) {
        return;
    }
    // Interleaved position, normal, uv; a missing normal is zero, which the shaders read as
    // "shade flat from derivatives".
    std::vector<float> interleaved;
    interleaved.reserve(Positions.size() * 8);
    for (size_t i = 0; i < Positions.size(); ++i) {
        // A list shorter than Positions is padded with zeros instead of being read past its end.
        const glm::vec3 normal = i < Normals.size() ? Normals[i] : glm::vec3(0.0f);
        const glm::vec2 uv = i < Uvs.size() ? Uvs[i] : glm::vec2(0.0f);
        interleaved.insert(interleaved.end(), {Positions[i].x, Positions[i].y, Positions[i].z,
                                               normal.x, normal.y, normal.z, uv.x, uv.y});
    }
    // Has to be bound before the pointer calls below, because each of them captures the current
    // array buffer.
    glBindBuffer(GL_ARRAY_BUFFER, _vertices.Get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)),
                 interleaved.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indices.Get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(Indices.size() * sizeof(uint32_t)), Indices.data(),
                 GL_STATIC_DRAW);
    // 32 bytes per vertex: position at byte 0, normal at 12, texture coordinates at 24. The insert
    // order above must match.
    constexpr GLsizei STRIDE = 8 * sizeof(float);
    glEnableVertexAttribArray(ATTRIBUTE_POSITION);
    glVertexAttribPointer(ATTRIBUTE_POSITION, 3, GL_FLOAT, GL_FALSE, STRIDE, nullptr);
    glEnableVertexAttribArray(ATTRIBUTE_NORMAL);
    glVertexAttribPointer(ATTRIBUTE_NORMAL, 3, GL_FLOAT, GL_FALSE, STRIDE,
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(ATTRIBUTE_UV);
    glVertexAttribPointer(ATTRIBUTE_UV, 2, GL_FLOAT, GL_FALSE, STRIDE,
                          reinterpret_cast<const void*>(6 * sizeof(float)));
    _uploaded = true;
}

} // namespace engine
