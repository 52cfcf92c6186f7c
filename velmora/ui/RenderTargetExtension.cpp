/*
 * Clears and reads render targets by way of the one active target. Each operation builds an
 * ActiveTargetScope first and then works on whatever is active; the scope's destructor restores
 * the earlier target on return, also when an exception leaves the function.
 */
#include "velmora/ui/RenderTargetExtension.h"

#include "engine/render/RenderTarget.h"
#include "engine/render/Texture.h"

namespace velmora {

namespace {

// Makes a target active for one scope and gives the previous one back at its end.
class ActiveTargetScope {
public:
    explicit ActiveTargetScope(engine::RenderTarget& target)
        : _previous(engine::RenderTarget::GetActive()) {
        // The member initialiser has already saved the earlier target; reading it after this call
        // would give the new one.
        engine::RenderTarget::SetActive(&target);
    }

    ~ActiveTargetScope() { engine::RenderTarget::SetActive(_previous); }

    // A copy would restore the earlier target a second time.
    ActiveTargetScope(const ActiveTargetScope&) = delete;
    ActiveTargetScope& operator=(const ActiveTargetScope&) = delete;

private:
    engine::RenderTarget* _previous;
};

void ReadInto(engine::Texture& texture) {
    // Reads from the active target, so callers keep an ActiveTargetScope alive around this call.
    texture.ReadPixels({0, 0, texture.GetWidth(), texture.GetHeight()}, 0, 0);
    texture.Apply();
}

} // namespace

void RenderTargetExtension::Clear(engine::RenderTarget& target) {
    Clear(target, glm::vec4(0.0f));
}

void RenderTargetExtension::Clear(engine::RenderTarget& target, glm::vec4 color) {
    const ActiveTargetScope active(target);
    engine::ClearActiveTarget(engine::ClearMask::ColorAndDepth, color);
}

std::unique_ptr<engine::Texture>
RenderTargetExtension::CreateTexture(engine::RenderTarget& target) {
    const ActiveTargetScope active(target);
    auto texture = std::make_unique<engine::Texture>(target.GetWidth(), target.GetHeight());
    ReadInto(*texture);
    return texture;
}

void RenderTargetExtension::CopyToTexture(engine::RenderTarget& target, engine::Texture& texture) {
    const ActiveTargetScope active(target);
    ReadInto(texture);
}

} // namespace velmora
