#pragma once

#include "engine/render/Sprite.h"

#include <glm/vec2.hpp>

#include <memory>

namespace engine {
class Texture;
} // namespace engine

namespace velmora {

/// Sprites from textures, and a texture's size. Main thread only.
class TextureExtension {
public:
    /// A new sprite over the whole texture: pivot at its centre, 100 pixels per world unit. The
    /// sprite shares the texture.
    static engine::Sprite CreateSprite(std::shared_ptr<engine::Texture> texture);

    /// (width, height) in pixels.
    static glm::ivec2 Size(const engine::Texture& texture);
};

} // namespace velmora
