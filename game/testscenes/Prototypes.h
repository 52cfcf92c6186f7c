#pragma once

#include "engine/physics/SceneRigidBody.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Scene.h"

#include <functional>

namespace game {

/// Makes one scene object from a template: scenes are built in code, so a template is the code
/// that builds the object.
using SceneObjectTemplate = std::function<engine::SceneObject&(engine::Scene&)>;

/// Pours grains as scene objects: every frame, ten copies of the template in a row 0.9 units long
/// along x from the emitter, each counted into the info overlay.
class EmmitSuna2 final : public engine::Component {
public:
    SceneObjectTemplate Template; // `template` in the game's design; a C++ keyword

protected:
    void OnUpdate() override;
};

/// Removes its scene object once it has fallen below y = -3, and uncounts it.
class DeleteDrop final : public engine::Component {
public:
    static constexpr float FLOOR_Y = -3.0f;

protected:
    void OnUpdate() override;
};

/// Turns a rigid body about its own z axis at speed degrees per second, through kinematic moves
/// that the physics step carries out.
class Rotator2 final : public engine::Component {
public:
    float speed = 0.0f;
    engine::Ref<engine::SceneRigidBody> r;

protected:
    void OnUpdate() override;
};

} // namespace game
