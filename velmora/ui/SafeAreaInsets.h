#pragma once

#include <glm/vec2.hpp>

namespace velmora {

/// The safe-area inset on one side, in canvas units for the given canvas units per pixel: the
/// shared step of the safe-area components. Sides are numbered as their Area enumerations are
/// (left 0, right 1, bottom 2, top 3); any other side has no inset.
float SafeAreaInsetInCanvasUnits(int side, glm::vec2 unitsPerPixel);

} // namespace velmora
