/*
 * Registers a rigid body component with its physics scene and passes velocity calls on to it.
 * Enabling and disabling both just ask the scene to refresh the object; with a null scene, reads
 * give zero and writes are dropped.
 */
#include "engine/physics/SceneRigidBody.h"

#include "engine/physics/PhysicsScene.h"

namespace engine {

SceneRigidBody::SceneRigidBody(PhysicsScene& scene)
    : _scene(&scene) {
    scene.Track(*this);
}

SceneRigidBody::~SceneRigidBody() {
    if (_scene != nullptr) {
        _scene->Untrack(*this);
    }
}

glm::vec3 SceneRigidBody::GetLinearVelocity() const {
    return _scene != nullptr ? _scene->GetLinearVelocity(*this) : glm::vec3(0.0f);
}

void SceneRigidBody::SetLinearVelocity(glm::vec3 velocity) {
    if (_scene != nullptr) {
        _scene->SetLinearVelocity(*this, velocity);
    }
}

void SceneRigidBody::OnEnable() {
    if (_scene != nullptr) {
        _scene->RefreshObject(GetSceneObject());
    }
}

void SceneRigidBody::OnDisable() {
    if (_scene != nullptr) {
        _scene->RefreshObject(GetSceneObject());
    }
}

} // namespace engine
