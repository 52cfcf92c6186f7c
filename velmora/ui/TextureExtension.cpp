/*
 * Builds sprites with a fixed pivot and pixel density, set after FromTexture() so that they
 * replace whatever it chose, and reads texture dimensions.
 */
#include "velmora/ui/TextureExtension.h"

#include "engine/render/Texture.h"

#include <utility>

namespace velmora {

engine::Sprite TextureExtension::CreateSprite(std::shared_ptr<engine::Texture> texture) {
    engine::Sprite sprite = engine::Sprite::FromTexture(std::move(texture));
    sprite.Pivot = {0.5f, 0.5f};
    // At this density a texture 200 pixels wide spans 2 world units at scale 1.
    sprite.PixelsPerUnit = 100.0f;
    return sprite;
}

glm::ivec2 TextureExtension::Size(const engine::Texture& texture) {
    return {texture.GetWidth(), texture.GetHeight()};
}

} // namespace velmora
