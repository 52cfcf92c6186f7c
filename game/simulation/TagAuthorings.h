#pragma once

#include "engine/conversion/AuthoringComponent.h"
#include "engine/conversion/EntityConversion.h"
#include "engine/ecs/World.h"
#include "game/simulation/SimulationTags.h"

namespace game {

/// Gives the converted entity the tag Tag; has no settings.
template <class Tag>
class TagAuthoring : public engine::AuthoringComponent {
public:
    void Convert(engine::Entity entity, engine::EntityConversion& conversion) const override {
        conversion.GetWorld().AddComponent<Tag>(entity);
    }
};

/// Marks the converted entity as a sand grain (or sand template).
class SunaTagAuthoring final : public TagAuthoring<SunaTag> {};

/// Marks the converted entity as the paper.
class PaperTagAuthoring final : public TagAuthoring<PaperTag> {};

/// Marks the converted entity as turned by the paper rotation.
class PaperRotateTagAuthoring final : public TagAuthoring<PaperRotateTag> {};

/// Marks the converted entity with the game's template tag.
class TemplateTagAuthoring final : public TagAuthoring<TemplateTag> {};

/// Marks the converted entity as a player.
class PlayerTagAuthoring final : public TagAuthoring<PlayerTag> {};

/// Marks the converted entity as an item.
class ItemTagAuthoring final : public TagAuthoring<ItemTag> {};

/// Marks the converted entity as a chaser.
class ChaserTagAuthoring final : public TagAuthoring<ChaserTag> {};

/// Marks the converted entity as locked to the plane z = 0.
class PhysicsFixZTagAuthoring final : public TagAuthoring<PhysicsFixZTag> {};

} // namespace game
