#pragma once

#include "engine/render/Texture.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <string>

namespace engine {

enum class Shading {
    Lit,   // key light, ambient light and shadows
    Unlit, // colour (and texture) as they are
};

/// How a surface looks, shared by everything that draws with it: a drawer or an entity holds a
/// std::shared_ptr to the same Material, so setting Color once recolours all of them in the next
/// frame. Main thread only.
class Material {
public:
    Material() = default;

    explicit Material(glm::vec4 color, Shading shading = Shading::Lit)
        : Color(color)
        , Shading(shading) {}

    std::string Name;

    /// The main colour, linear RGBA from 0 to 1; it multiplies the texture.
    glm::vec4 Color{1.0f};

    /// Optional picture; null draws the colour alone.
    std::shared_ptr<Texture> MainTexture;

    /// How often the texture repeats across the mesh's texture coordinates.
    glm::vec2 TextureScale{1.0f};

    ::engine::Shading Shading = Shading::Lit;

    /// Drawn after the opaque things, blended by alpha (sprites, particles, UI-like overlays).
    bool Transparent = false;
};

} // namespace engine
