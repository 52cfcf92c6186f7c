#pragma once

#include "engine/scene/Component.h"

#include <glm/vec2.hpp>

namespace engine {

enum class CanvasScaleMode {
    ConstantPixelSize,   // one fixed factor whatever the screen
    ScaleWithScreenSize, // the screen is treated as the reference resolution, scaled
};

/// Chooses the scale factor of the root canvas on the same object, so that a layout made for a
/// reference resolution fits any phone. Read by the canvas whenever it refreshes.
class CanvasFit final : public Component {
public:
    CanvasScaleMode ScaleMode = CanvasScaleMode::ScaleWithScreenSize;
    float ConstantScaleFactor = 1.0f;
    glm::vec2 ReferenceResolution{540.0f, 960.0f}; // canvas units the layout is made for
    float MatchWidthOrHeight = 0.0f; // 0: fit the width, 1: the height; between: geometric blend

    /// Canvas units to pixels for a screen of this size (pixels); 1 for an empty screen.
    float ComputeScaleFactor(glm::vec2 screenSize) const;
};

} // namespace engine
