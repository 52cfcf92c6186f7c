#pragma once

namespace velmora {

/// A range of floats set in data (a duration, a speed), from which random values are drawn.
class RangeFloat {
public:
    /// The range [0, 0].
    RangeFloat() = default;

    /// The range between min and max.
    RangeFloat(float min, float max)
        : Min(min)
        , Max(max) {}

    /// A value between Min and Max, either order, from the shared generator (main thread only).
    float RandomValue() const;

    float Min = 0.0f; ///< One end of the range.
    float Max = 0.0f; ///< The other end, normally the larger.
};

} // namespace velmora
