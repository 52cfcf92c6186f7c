#pragma once

#include <glm/vec2.hpp>

namespace engine {

/// An axis-aligned rectangle of floats: lower-left corner and size (y grows upwards). Used for a UI
/// rect's local rectangle (canvas units, from the pivot) and for the safe area (screen pixels).
struct FloatRect {
    float X = 0.0f;
    float Y = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;

    float GetXMax() const { return X + Width; }

    float GetYMax() const { return Y + Height; }

    glm::vec2 GetMin() const { return {X, Y}; }

    glm::vec2 GetMax() const { return {X + Width, Y + Height}; }

    glm::vec2 GetSize() const { return {Width, Height}; }

    glm::vec2 GetCenter() const { return {X + Width * 0.5f, Y + Height * 0.5f}; }

    /// True when the point lies inside or on the border.
    bool Contains(glm::vec2 point) const {
        return point.x >= X && point.x <= GetXMax() && point.y >= Y && point.y <= GetYMax();
    }

    friend bool operator==(const FloatRect&, const FloatRect&) = default;
};

} // namespace engine
