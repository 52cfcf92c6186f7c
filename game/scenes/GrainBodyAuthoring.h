#pragma once

#include "engine/conversion/AuthoringComponent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsDamping.h"
#include "engine/physics/PhysicsMass.h"

namespace game {

/// Gives the converted object a collider alone: a static body (or a trigger), moved only by its
/// pose.
class ColliderAuthoring final : public engine::AuthoringComponent {
public:
    engine::Collider Shape;

    void Convert(engine::Entity entity, engine::EntityConversion& conversion) const override;
};

/// Makes the converted object a dynamic physics body (a sand grain, a falling block): its
/// collider, a resting velocity, mass and damping.
class GrainBodyAuthoring final : public engine::AuthoringComponent {
public:
    engine::Collider Shape;
    engine::PhysicsMass Mass;
    engine::PhysicsDamping Damping;

    void Convert(engine::Entity entity, engine::EntityConversion& conversion) const override;
};

} // namespace game
