#pragma once

#include "engine/ui/FloatRect.h"

#include <glm/vec2.hpp>

namespace velmora {

/// The screen as the library measures it, in pixels with the origin at the lower-left corner.
/// The size is read once, at its first use, and kept for the life of the process: a later change
/// of resolution or orientation is not seen by Size, AspectRatio or Center. The safe-area insets
/// always read the live screen. Main thread only.
class ScreenUtil {
public:
    ScreenUtil() = default;

    /// Width and height as they were at the first call.
    static glm::ivec2 Size();

    /// Size().x / Size().y as floats.
    static float AspectRatio();

    /// Half of Size().
    static glm::vec2 Center();

    /// Always 1.
    static float ScaleFactor() { return 1.0f; }

    /// The live safe area: x min, y min, width and height.
    static engine::FloatRect SafeArea();

    /// Pixels from the screen's left edge to the safe area's (live).
    static float SafeAreaLeft();

    /// Pixels from the safe area's right edge to the screen's (live).
    static float SafeAreaRight();

    /// Pixels from the screen's bottom edge to the safe area's (live).
    static float SafeAreaBottom();

    /// Pixels from the safe area's top edge to the screen's (live).
    static float SafeAreaTop();

    /// Forgets the kept size, so the next Size() reads the screen again: a new run in the same
    /// process (tests, the headless runner).
    static void ResetCachedSize() { InitSize = false; }

private:
    static inline bool InitSize = false;
    static inline glm::ivec2 _Size{0, 0};
};

} // namespace velmora
