#pragma once

#include "engine/conversion/AuthoringComponent.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine {

/// Authors where a converted object is: gives its entity Position, Rotation and the matching
/// WorldMatrix (scene objects carry no pose of their own).
class PoseAuthoring final : public AuthoringComponent {
public:
    glm::vec3 Position{0.0f};                   // world units
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f}; // w, x, y, z

    void Convert(Entity entity, EntityConversion& conversion) const override;
};

} // namespace engine
