#pragma once

#include "engine/conversion/AuthoringComponent.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneObject.h"

#include <vector>

namespace game {

/// Gives the converted entity a SunaSpawner buffer with one element per entry of templates, in
/// order, each naming the template entity converted from that object; declares every entry as a
/// template. An entry listed twice gives two elements naming the same entity.
class SunaSpawnerAuthoring final : public engine::AuthoringComponent {
public:
    std::vector<engine::Ref<engine::SceneObject>> templates; // one sand template per colour

    void DeclareTemplates(engine::EntityConversion& conversion) const override;

    void Convert(engine::Entity entity, engine::EntityConversion& conversion) const override;
};

} // namespace game
