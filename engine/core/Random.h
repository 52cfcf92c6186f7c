#pragma once

#include <cstdint>

namespace engine {

/// Where a generator is in its sequence: enough to go on from there exactly.
struct RandomState {
    uint64_t State = 0;
    uint64_t Increment = 0;

    friend bool operator==(const RandomState&, const RandomState&) = default;
};

/// A small, fast generator (PCG32) whose sequence is the same on every platform and standard
/// library, so a seed replays a run exactly on a desktop and on a phone.
class RandomGenerator {
public:
    explicit RandomGenerator(uint64_t seed = 1) { Seed(seed); }

    void Seed(uint64_t seed);

    /// A uniformly distributed 32-bit value.
    uint32_t NextUInt();

    /// A whole number in [0, bound), without modulo bias; bound 0 gives 0.
    uint32_t NextBelow(uint32_t bound);

    /// A float in [0, 1] with both ends possible, on a grid of 2^-24.
    float NextFloat();

    /// A float in [min, max] (either order), both ends possible.
    float Range(float min, float max);

    /// A whole number in [min, maxExclusive); min when the range is empty.
    int Range(int min, int maxExclusive);

    RandomState GetState() const { return {_state, _increment}; }

    /// Goes on from a saved place. The increment of a PCG stream is odd; an even one is made odd.
    void SetState(const RandomState& state) {
        _state = state.State;
        _increment = state.Increment | 1U;
    }

private:
    uint64_t _state = 0;
    uint64_t _increment = 0;
};

/// The process's one shared generator. Main thread only: jobs receive drawn values, never this.
class Random {
public:
    static void Seed(uint64_t seed) { Shared().Seed(seed); }

    /// A float in [0, 1], both ends possible.
    static float Value() { return Shared().NextFloat(); }

    static float Range(float min, float max) { return Shared().Range(min, max); }

    static int Range(int min, int maxExclusive) { return Shared().Range(min, maxExclusive); }

    static RandomGenerator& Shared();
};

} // namespace engine
