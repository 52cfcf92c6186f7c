/*
 * Fills in a render target description from ScreenUtil's size and builds the target from it;
 * fields not set here keep the description's defaults.
 */
#include "velmora/ui/RenderTargetUtil.h"

#include "velmora/ui/ScreenUtil.h"

namespace velmora {

std::unique_ptr<engine::RenderTarget>
RenderTargetUtil::CreateScreenSize(engine::RenderTargetFormat format) {
    const glm::ivec2 size = ScreenUtil::Size();
    engine::RenderTargetDesc desc;
    desc.Width = size.x;
    desc.Height = size.y;
    desc.DepthBits = 0;
    desc.Format = format;
    return std::make_unique<engine::RenderTarget>(desc);
}

} // namespace velmora
