#include "engine/ui/CanvasFit.h"

#include <algorithm>
#include <cmath>

namespace engine {

float CanvasFit::ComputeScaleFactor(glm::vec2 screenSize) const {
    if (ScaleMode == CanvasScaleMode::ConstantPixelSize) {
        return ConstantScaleFactor;
    }
    if (screenSize.x <= 0.0f || screenSize.y <= 0.0f || ReferenceResolution.x <= 0.0f
        || ReferenceResolution.y <= 0.0f) {
        return 1.0f;
    }
    // Blending the logarithms keeps the blend symmetric: a screen twice as wide and half as tall
    // as the reference gets 1 at a match of 0.5, not 1.25.
    const float widthLog = std::log2(screenSize.x / ReferenceResolution.x);
    const float heightLog = std::log2(screenSize.y / ReferenceResolution.y);
    const float match = std::clamp(MatchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(widthLog + (heightLog - widthLog) * match);
}

} // namespace engine
