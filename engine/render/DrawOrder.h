#pragma once

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace engine {

/// Puts the indices of these world matrices in the order to draw them for blending: the farthest
/// centre along the view's axis first, ties in their given order. A radix sort of the centres'
/// depths, so a batch of grains costs a few passes over them per frame. The buffers are kept
/// between calls, so a steady frame allocates nothing.
class FarFirstOrder {
public:
    /// The order of worldMatrices as seen through this view matrix (world to camera).
    std::span<const uint32_t> Sort(const glm::mat4& view, std::span<const glm::mat4> worldMatrices);

private:
    std::vector<uint32_t> _keys;
    std::vector<uint32_t> _order;
    std::vector<uint32_t> _scratchKeys;
    std::vector<uint32_t> _scratchOrder;
};

} // namespace engine
