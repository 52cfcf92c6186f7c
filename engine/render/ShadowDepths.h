#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace engine {

/// A shadow map's depths drawn on the CPU: each box is a square of its largest width at its
/// centre's depth, as the key light sees it, nearest depth kept. Grains are a few texels across,
/// so this is what drawing them as points into the map would give, for a fraction of the software
/// renderer's cost per vertex and without waiting for its threads before the main pass. The outer
/// texels are never drawn into: sampled with clamping, they stand for "lit" beyond the map.
class ShadowDepths {
public:
    /// Makes the map size x size texels, all at the far end (depth 1).
    void Clear(int size);

    /// Adds boxes of these half extents at these world matrices, seen through the light's
    /// orthographic view and projection (depth from 0 at the near plane to 1 at the far one).
    void AddBoxes(const glm::mat4& lightViewProjection, glm::vec3 halfExtents,
                  std::span<const glm::mat4> worldMatrices);

    int GetSize() const { return _size; }

    /// The depth of texel (x, y), 0 to 1, row 0 at the bottom as GL stores textures.
    float At(int x, int y) const {
        return static_cast<float>(_texels[static_cast<size_t>(y * _size + x)]) / FAR;
    }

    /// Every texel as a 16-bit depth (0 near, 65535 far), rows from the bottom up, for uploading.
    std::span<const uint16_t> GetTexels() const { return _texels; }

private:
    // Sixteen bits: half the memory of a float map, which the random order of grains in memory
    // turns into cache misses; a step is a 65536th of the light's depth range.
    static constexpr uint16_t FAR = 65535;

    int _size = 0;
    std::vector<uint16_t> _texels;
};

} // namespace engine
