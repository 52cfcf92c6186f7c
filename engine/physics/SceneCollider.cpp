/*
 * Ties a collider to its physics scene: tracked from construction to destruction, added on enable
 * and removed on disable, destroy and destruction, so removal can come repeatedly; with a null
 * scene these calls do nothing.
 */
#include "engine/physics/SceneCollider.h"

#include "engine/physics/PhysicsScene.h"

namespace engine {

SceneCollider::SceneCollider(PhysicsScene& scene, const Collider& shape)
    : _scene(&scene)
    , _shape(shape) {
    scene.Track(*this);
}

SceneCollider::~SceneCollider() {
    if (_scene != nullptr) {
        _scene->RemoveCollider(*this);
        _scene->Untrack(*this);
    }
}

void SceneCollider::OnEnable() {
    if (_scene != nullptr) {
        _scene->AddCollider(*this);
    }
}

void SceneCollider::OnDisable() {
    if (_scene != nullptr) {
        _scene->RemoveCollider(*this);
    }
}

void SceneCollider::OnDestroy() {
    if (_scene != nullptr) {
        _scene->RemoveCollider(*this);
    }
}

} // namespace engine
