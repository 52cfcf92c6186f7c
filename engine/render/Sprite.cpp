/*
 * Converts a sprite's pixel rectangle into a size in world units, a box around its pivot and
 * texture coordinates. GetSize supplies the size to both GetBounds and the drawer's GetDrawSize.
 */
#include "engine/render/Sprite.h"

namespace engine {

Sprite Sprite::FromTexture(std::shared_ptr<engine::Texture> texture) {
    Sprite sprite;
    if (texture != nullptr) {
        sprite.Rect = {0, 0, texture->GetWidth(), texture->GetHeight()};
    }
    sprite.Texture = std::move(texture);
    return sprite;
}

glm::vec2 Sprite::GetSize() const {
    return glm::vec2(static_cast<float>(Rect.Width), static_cast<float>(Rect.Height))
           / PixelsPerUnit;
}

Bounds Sprite::GetBounds() const {
    const glm::vec2 size = GetSize();
    // A 200 x 100 pixel rectangle at 100 pixels per unit is 2 x 1 units; a centred pivot puts it
    // from (-1, -0.5) to (1, 0.5).
    const glm::vec2 min = -Pivot * size;
    return {{min, 0.0f}, {min + size, 0.0f}};
}

glm::vec4 Sprite::GetUvRect() const {
    // An empty texture would mean dividing by zero below.
    if (Texture == nullptr || Texture->GetWidth() == 0 || Texture->GetHeight() == 0) {
        return {0.0f, 0.0f, 1.0f, 1.0f};
    }
    const glm::vec2 size(static_cast<float>(Texture->GetWidth()),
                         static_cast<float>(Texture->GetHeight()));
    return {static_cast<float>(Rect.X) / size.x, static_cast<float>(Rect.Y) / size.y,
            static_cast<float>(Rect.Width) / size.x, static_cast<float>(Rect.Height) / size.y};
}

glm::vec2 SpriteDrawer::GetDrawSize() const {
    return Sprite != nullptr ? Sprite->GetSize() : glm::vec2(0.0f);
}

} // namespace engine
