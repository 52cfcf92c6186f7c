/*
 * Picks a safe-area inset by side number and scales it, left and right by the x factor, bottom and
 * top by y; 60 pixels at 0.5 units per pixel give 30.
 */
#include "velmora/ui/SafeAreaInsets.h"

#include "velmora/ui/ScreenUtil.h"

namespace velmora {

float SafeAreaInsetInCanvasUnits(int side, glm::vec2 unitsPerPixel) {
    switch (side) {
        case 0:
            return ScreenUtil::SafeAreaLeft() * unitsPerPixel.x;
        case 1:
            return ScreenUtil::SafeAreaRight() * unitsPerPixel.x;
        case 2:
            return ScreenUtil::SafeAreaBottom() * unitsPerPixel.y;
        case 3:
            return ScreenUtil::SafeAreaTop() * unitsPerPixel.y;
        default:
            return 0.0f;
    }
}

} // namespace velmora
