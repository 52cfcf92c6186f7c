#pragma once

#include <glm/vec4.hpp>

#include <memory>

namespace engine {
class RenderTarget;
class Texture;
} // namespace engine

namespace velmora {

/// Clearing render targets and copying them into textures. The platform keeps one active render
/// target; each operation makes the given one active for its own duration only and then gives the
/// previously active one back. Needs a current GL context to touch pixels (without one, clears do
/// nothing and copies read nothing). Main thread only.
class RenderTargetExtension {
public:
    /// Clears colour and depth to transparent black (0, 0, 0, 0).
    static void Clear(engine::RenderTarget& target);

    /// Clears colour and depth to the colour (RGBA, 0 to 1).
    static void Clear(engine::RenderTarget& target, glm::vec4 color);

    /// A new texture of the target's size holding a copy of its pixels, already uploaded. The
    /// caller owns it.
    static std::unique_ptr<engine::Texture> CreateTexture(engine::RenderTarget& target);

    /// Copies the target's pixels into the texture and uploads it. The rectangle read is the
    /// texture's size from the target's pixel (0, 0): a smaller texture takes the lower-left part.
    static void CopyToTexture(engine::RenderTarget& target, engine::Texture& texture);
};

} // namespace velmora
