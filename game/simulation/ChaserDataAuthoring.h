#pragma once

#include "engine/conversion/AuthoringComponent.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneObject.h"

#include <glm/vec3.hpp>

namespace game {

/// Gives the converted entity a ChaserData naming the entity converted from targetEntity.
/// Declares the target as a referenced object: converted as a template unless it is itself one of
/// the objects being converted (a live scene object stays live, so it can be chased as it moves).
class ChaserDataAuthoring final : public engine::AuthoringComponent {
public:
    engine::Ref<engine::SceneObject> targetEntity; // a scene object or a template object
    glm::vec3 targetTranslation{0.0f};             // copied as authored

    void DeclareTemplates(engine::EntityConversion& conversion) const override;

    void Convert(engine::Entity entity, engine::EntityConversion& conversion) const override;
};

} // namespace game
