#pragma once

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsDamping.h"
#include "engine/physics/PhysicsMass.h"

#include <glm/vec3.hpp>

namespace engine {

/// The body of one sand grain, as the physics layer is tuned for it (see PhysicsSettings).
struct GrainBody {
    Collider Shape;
    PhysicsMass Mass;
    PhysicsDamping Damping;
};

/// A grain: a cube of this half extent, simulated by the granular solver as a sphere of that
/// radius, that raises collision events, rough enough to pile (a pair of grains has friction 0.2,
/// which with their resistance to rolling stands a heap at about 40 degrees), and a little angular
/// damping so that a tumbling grain comes to rest.
inline GrainBody MakeGrainBody(float halfExtent = 0.025f) {
    GrainBody grain;
    grain.Shape = Collider::MakeBox(glm::vec3(halfExtent),
                                    ColliderFlags::RaiseCollisionEvents | ColliderFlags::Grain);
    grain.Shape.Friction = 0.45f;
    grain.Mass = {0.01f, 16.0f};
    grain.Damping = {0.0f, 0.1f};
    return grain;
}

} // namespace engine
