#include "engine/core/Random.h"

namespace engine {

namespace {

constexpr uint64_t PCG_MULTIPLIER = 6364136223846793005ULL;
constexpr uint32_t FLOAT_STEPS = 1U << 24; // a float's mantissa: every step is exact

} // namespace

void RandomGenerator::Seed(uint64_t seed) {
    // The reference PCG32 seeding: a stream chosen from the seed, then two warm-up steps.
    _state = 0;
    _increment = (seed << 1U) | 1U;
    NextUInt();
    _state += seed;
    NextUInt();
}

uint32_t RandomGenerator::NextUInt() {
    const uint64_t old = _state;
    _state = old * PCG_MULTIPLIER + _increment;
    const auto xorShifted = static_cast<uint32_t>(((old >> 18U) ^ old) >> 27U);
    const auto rotation = static_cast<uint32_t>(old >> 59U);
    return (xorShifted >> rotation) | (xorShifted << ((32U - rotation) & 31U));
}

uint32_t RandomGenerator::NextBelow(uint32_t bound) {
    if (bound == 0) {
        return 0;
    }
    // Lemire's multiply-and-reject: unbiased, and rarely draws twice.
    uint64_t product = uint64_t{NextUInt()} * bound;
    auto low = static_cast<uint32_t>(product);
    if (low < bound) {
        const uint32_t threshold = (0U - bound) % bound;
        while (low < threshold) {
            product = uint64_t{NextUInt()} * bound;
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<uint32_t>(product >> 32U);
}

float RandomGenerator::NextFloat() {
    // FLOAT_STEPS + 1 outcomes, so that 1 itself can be drawn as well as 0.
    return static_cast<float>(NextBelow(FLOAT_STEPS + 1)) / static_cast<float>(FLOAT_STEPS);
}

float RandomGenerator::Range(float min, float max) {
    return min + (max - min) * NextFloat();
}

int RandomGenerator::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) {
        return min;
    }
    const auto span = static_cast<uint32_t>(int64_t{maxExclusive} - min);
    return static_cast<int>(int64_t{min} + NextBelow(span));
}

RandomGenerator& Random::Shared() {
    static RandomGenerator generator;
    return generator;
}

} // namespace engine
