#pragma once

#include <limits>

namespace velmora {

/// Float comparisons.
class FloatExtension {
public:
    /// True when f2 is within one smallest float step of f1, bounds summed as floats; NaN: false.
    // From magnitude 2^-124 up the step vanishes in the sums, which makes it exact equality.
    static bool Same(float f1, float f2) {
        // The smallest positive float (a denormal): assumes denormals are not flushed to zero.
        constexpr float EPSILON = std::numeric_limits<float>::denorm_min();
        const float lower = f1 - EPSILON;
        const float upper = f1 + EPSILON;
        return lower <= f2 && f2 <= upper;
    }
};

} // namespace velmora
