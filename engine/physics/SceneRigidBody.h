#pragma once

#include "engine/scene/Component.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <optional>

namespace engine {

class PhysicsScene;

/// Makes the SceneCollider of its object a body that the scene physics moves: dynamic (falls and
/// is pushed) or kinematic (moved only by MovePosition and MoveRotation, pushing what it meets).
/// Set Mass, IsKinematic and UseGravity before the object is enabled; changes later take effect
/// when it is enabled again.
class SceneRigidBody final : public Component {
public:
    explicit SceneRigidBody(PhysicsScene& scene);
    ~SceneRigidBody() override;

    float Mass = 1.0f; // must be positive for a dynamic body
    bool IsKinematic = false;
    bool UseGravity = true;

    /// Asks the next step to move the body there (world space): a kinematic body moves there
    /// through the step, pushing what it meets; a dynamic one is put there.
    void MovePosition(glm::vec3 position) { _targetPosition = position; }

    /// Asks the next step to turn the body to this world rotation, as MovePosition does.
    void MoveRotation(glm::quat rotation) { _targetRotation = rotation; }

    glm::vec3 GetLinearVelocity() const;
    void SetLinearVelocity(glm::vec3 velocity);

    PhysicsScene* GetPhysicsScene() const { return _scene; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsScene;

    PhysicsScene* _scene;
    std::optional<glm::vec3> _targetPosition;
    std::optional<glm::quat> _targetRotation;
};

} // namespace engine
