#pragma once

#include "engine/render/RenderTarget.h"

#include <memory>

namespace velmora {

/// Making render targets for the screen. Main thread only.
class RenderTargetUtil {
public:
    /// A new render target of ScreenUtil::Size() (the size read first in the process, not the live
    /// one), without a depth buffer, in the given format. The caller owns it. Needs a screen of
    /// positive size.
    static std::unique_ptr<engine::RenderTarget>
    CreateScreenSize(engine::RenderTargetFormat format);
};

} // namespace velmora
