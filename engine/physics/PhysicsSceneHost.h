#pragma once

#include "engine/physics/PhysicsScene.h"
#include "engine/scene/Component.h"

#include <memory>

namespace engine {

/// Gives a scene its classic scene physics: the PhysicsScene that the scene's colliders and rigid
/// bodies join and that ray casts ask. Make it before them; the frame loop steps it once a frame.
class PhysicsSceneHost final : public Component {
public:
    PhysicsSceneHost()
        : _physics(std::make_unique<PhysicsScene>()) {}

    PhysicsScene& GetPhysicsScene() { return *_physics; }

private:
    std::unique_ptr<PhysicsScene> _physics;
};

} // namespace engine
