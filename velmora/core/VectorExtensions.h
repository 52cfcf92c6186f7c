#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <limits>

namespace velmora {

/// Common 2D vectors.
class Vector2Util {
public:
    /// (0.5, 0.5): the centre of a unit rectangle, a centred pivot.
    static glm::vec2 half() { return {0.5f, 0.5f}; }
};

/// Operations on float 2D vectors.
class Vector2Extension {
public:
    /// x / y (an aspect ratio); infinite or NaN when y is 0.
    static float Ratio(glm::vec2 v) { return v.x / v.y; }

    /// The z of the 3D cross product: positive when b lies counter-clockwise of a.
    static float Cross(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }

    /// Each component rounded to nearest, halves to even; NaN gives 0, beyond int saturates.
    static glm::ivec2 ToIntVector2(glm::vec2 v) { return {RoundToInt(v.x), RoundToInt(v.y)}; }

private:
    // nearbyint rounds halfway to even under the default rounding mode, which we never change.
    // The checks keep the conversion defined for screen data that went wrong.
    static int RoundToInt(float value) {
        const float rounded = std::nearbyint(value);
        if (std::isnan(rounded)) {
            return 0;
        }
        constexpr float INT_END = 2147483648.0f; // 2^31, exact as a float
        if (rounded >= INT_END) {
            return std::numeric_limits<int>::max();
        }
        if (rounded < -INT_END) {
            return std::numeric_limits<int>::min();
        }
        return static_cast<int>(rounded);
    }
};

/// Operations on integer 2D vectors.
class IntVector2Extension {
public:
    /// x / y with both converted to float first, so 7 / 2 is 3.5; infinite or NaN when y is 0.
    static float Ratio(glm::ivec2 v) { return static_cast<float>(v.x) / static_cast<float>(v.y); }
};

/// Operations on 3D vectors.
class Vector3Extension {
public:
    /// The component-wise product (a scale applied to a size).
    static glm::vec3 Multiple(glm::vec3 a, glm::vec3 b) { return a * b; }
};

} // namespace velmora
