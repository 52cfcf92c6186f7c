#include "engine/render/ShadowDepths.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// std::floor and std::ceil are library calls on the baseline x86-64 target; this loop runs once
// per grain per frame.
int FloorToInt(float value) {
    const int truncated = static_cast<int>(value);
    return value < static_cast<float>(truncated) ? truncated - 1 : truncated;
}

int CeilToInt(float value) {
    const int truncated = static_cast<int>(value);
    return value > static_cast<float>(truncated) ? truncated + 1 : truncated;
}

} // namespace

void ShadowDepths::Clear(int size) {
    _size = std::max(size, 0);
    _texels.assign(static_cast<size_t>(_size) * static_cast<size_t>(_size), FAR);
}

void ShadowDepths::AddBoxes(const glm::mat4& lightViewProjection, glm::vec3 halfExtents,
                            std::span<const glm::mat4> worldMatrices) {
    if (_size == 0) {
        return;
    }
    // Rows of the light's matrix: an orthographic projection, so no division by w.
    const glm::mat4 rows = glm::transpose(lightViewProjection);
    const float half = static_cast<float>(_size) * 0.5f;
    const float texelsPerUnit = glm::length(glm::vec3(rows[0])) * half;
    const float largestHalf = std::max(halfExtents.x, std::max(halfExtents.y, halfExtents.z));
    // The outer texels stay clear: the map clamps to its edge, so they stand for everything
    // outside it.
    const int last = _size - 2;
    for (const glm::mat4& world : worldMatrices) {
        const glm::vec4 centre = world[3];
        const float depth = glm::dot(rows[2], centre);
        if (depth < -1.0f || depth > 1.0f) {
            continue; // beyond the light's near or far plane: the GPU would clip it too
        }
        const float scale = std::sqrt(
            std::max(glm::dot(world[0], world[0]),
                     std::max(glm::dot(world[1], world[1]), glm::dot(world[2], world[2]))));
        const float reach = largestHalf * scale * texelsPerUnit;
        const float u = (glm::dot(rows[0], centre) + 1.0f) * half;
        const float v = (glm::dot(rows[1], centre) + 1.0f) * half;
        // The texels whose centres lie in the square; at least the one under the centre.
        int x0 = CeilToInt(u - reach - 0.5f);
        int x1 = FloorToInt(u + reach - 0.5f);
        int y0 = CeilToInt(v - reach - 0.5f);
        int y1 = FloorToInt(v + reach - 0.5f);
        if (x1 < x0) {
            x0 = x1 = FloorToInt(u);
        }
        if (y1 < y0) {
            y0 = y1 = FloorToInt(v);
        }
        x0 = std::max(x0, 1);
        y0 = std::max(y0, 1);
        x1 = std::min(x1, last);
        y1 = std::min(y1, last);
        const auto stored = static_cast<uint16_t>((depth * 0.5f + 0.5f) * FAR + 0.5f);
        for (int y = y0; y <= y1; ++y) {
            uint16_t* row = _texels.data() + static_cast<size_t>(y) * static_cast<size_t>(_size);
            for (int x = x0; x <= x1; ++x) {
                row[x] = std::min(row[x], stored);
            }
        }
    }
}

} // namespace engine
