#include "engine/render/DrawOrder.h"

#include <array>
#include <bit>

namespace engine {

namespace {

constexpr int DIGIT_BITS = 11;
constexpr uint32_t DIGIT_MASK = (1u << DIGIT_BITS) - 1;

// A key whose unsigned order is the float's order reversed: the farthest sorts first.
uint32_t FarFirstKey(float distance) {
    const uint32_t bits = std::bit_cast<uint32_t>(distance);
    const uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return ~ascending;
}

} // namespace

std::span<const uint32_t> FarFirstOrder::Sort(const glm::mat4& view,
                                              std::span<const glm::mat4> worldMatrices) {
    const size_t count = worldMatrices.size();
    _keys.resize(count);
    _order.resize(count);
    _scratchKeys.resize(count);
    _scratchOrder.resize(count);
    // The camera looks down its -z: a centre's distance ahead is minus its camera-space z.
    const glm::vec4 ahead(-view[0][2], -view[1][2], -view[2][2], -view[3][2]);
    for (size_t i = 0; i < count; ++i) {
        const glm::vec4& centre = worldMatrices[i][3];
        _keys[i] = FarFirstKey(glm::dot(ahead, glm::vec4(glm::vec3(centre), 1.0f)));
        _order[i] = static_cast<uint32_t>(i);
    }
    // Least significant digit first; each pass is stable, so equal keys keep their order.
    for (int shift = 0; shift < 32; shift += DIGIT_BITS) {
        std::array<uint32_t, DIGIT_MASK + 1> starts{};
        for (const uint32_t key : _keys) {
            ++starts[(key >> shift) & DIGIT_MASK];
        }
        if (count == 0 || starts[(_keys[0] >> shift) & DIGIT_MASK] == count) {
            continue; // every key has the same digit here
        }
        uint32_t total = 0;
        for (uint32_t& start : starts) {
            const uint32_t size = start;
            start = total;
            total += size;
        }
        for (size_t i = 0; i < count; ++i) {
            const uint32_t slot = starts[(_keys[i] >> shift) & DIGIT_MASK]++;
            _scratchKeys[slot] = _keys[i];
            _scratchOrder[slot] = _order[i];
        }
        _keys.swap(_scratchKeys);
        _order.swap(_scratchOrder);
    }
    return _order;
}

} // namespace engine
