#pragma once

#include <glm/vec2.hpp>

namespace engine {
struct Sprite;
} // namespace engine

namespace velmora {

/// A sprite's measurements. Main thread only.
class SpriteExtension {
public:
    /// The pixel size of the sprite's whole texture, not of the sprite's own rectangle; (0, 0)
    /// for a sprite without a texture.
    static glm::ivec2 Size(const engine::Sprite& sprite);
};

} // namespace velmora
