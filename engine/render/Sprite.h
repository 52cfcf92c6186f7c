#pragma once

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"
#include "engine/scene/Component.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <memory>

namespace engine {

/// A rectangle of a texture shown as a flat picture in the world. Its size in world units is its
/// rectangle in pixels divided by PixelsPerUnit; the pivot (0 to 1 of the rectangle, from the
/// bottom-left) sits at the drawing object's position.
struct Sprite {
    std::shared_ptr<engine::Texture> Texture;
    PixelRect Rect;              // in the texture's pixels, origin bottom-left
    glm::vec2 Pivot{0.5f, 0.5f}; // 0 to 1 of Rect
    float PixelsPerUnit = 100.0f;

    /// A sprite over the whole texture, pivot at its centre, 100 pixels per unit.
    static Sprite FromTexture(std::shared_ptr<engine::Texture> texture);

    /// Width and height in world units.
    glm::vec2 GetSize() const;

    /// The box the sprite's quad covers in its own space (z = 0), around the pivot.
    Bounds GetBounds() const;

    /// The rectangle in texture coordinates: offset (x, y) and size (z, w), 0 to 1.
    glm::vec4 GetUvRect() const;
};

/// Draws a sprite at its scene object's SceneTransform, in the XY plane, tinted by Color and
/// blended by alpha. Main thread only.
class SpriteDrawer final : public Component {
public:
    std::shared_ptr<engine::Sprite> Sprite;
    glm::vec4 Color{1.0f};

    /// The drawn size in local units before the transform's scale (the sprite's size).
    glm::vec2 GetDrawSize() const;
};

} // namespace engine
