/*
 * Measures a sprite through its texture, testing the pointer first because
 * TextureExtension::Size() takes a reference.
 */
#include "velmora/ui/SpriteExtension.h"

#include "engine/render/Sprite.h"
#include "velmora/ui/TextureExtension.h"

namespace velmora {

glm::ivec2 SpriteExtension::Size(const engine::Sprite& sprite) {
    if (sprite.Texture == nullptr) {
        return {0, 0};
    }
    return TextureExtension::Size(*sprite.Texture);
}

} // namespace velmora
