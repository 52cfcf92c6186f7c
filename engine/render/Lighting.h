#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine {

/// The light of the scene: one key light with shadows, and ambient light from sky and ground.
struct Lighting {
    // Towards the light, world space: from above and from the camera's side of the upright
    // paper, so the finished picture is lit and its grains cast shadows on it.
    glm::vec3 KeyDirection{0.50f, 0.75f, -0.42f};
    glm::vec3 KeyColor{0.47f, 0.45f, 0.41f};
    glm::vec3 SkyDirection{0.0f, 1.0f, 0.0f}; // where the sky's ambient comes from, world space
    glm::vec3 SkyAmbient{0.56f, 0.58f, 0.62f};
    glm::vec3 GroundAmbient{0.30f, 0.28f, 0.27f};
    glm::vec4 BackgroundBottom{0.70f, 0.72f, 0.74f, 1.0f}; // the camera's Background is the top
    int ShadowMapSize = 512;                               // texels per side; 0 turns shadows off
};

} // namespace engine
