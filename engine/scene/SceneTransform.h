#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace engine {

class SceneObject;

/// Where a scene object is: position, rotation and scale relative to its parent's transform (or
/// the world without one). Column vectors: world = parent's world * translate * rotate * scale.
/// Main thread only.
class SceneTransform final : public Component {
public:
    glm::vec3 LocalPosition{0.0f};
    glm::quat LocalRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 LocalScale{1.0f};

    /// The parent transform, or null (also when the parent was destroyed).
    SceneTransform* GetParent() const { return _parent.Get(); }

    /// Re-parents, keeping the local values (the object moves with its new parent). Refuses a
    /// parent that would make a loop.
    void SetParent(SceneTransform* parent);

    glm::mat4 GetLocalMatrix() const;

    /// Local to world, through every ancestor.
    glm::mat4 GetWorldMatrix() const;

    glm::vec3 GetPosition() const;

    /// Moves the object so its world position is this.
    void SetPosition(glm::vec3 position);

    glm::quat GetRotation() const;

    void SetRotation(glm::quat rotation);

    /// The world direction of local +Z (forward), +Y (up) and +X (right).
    glm::vec3 GetForward() const;

    glm::vec3 GetUp() const;

    glm::vec3 GetRight() const;

    /// Turns the object so local -Z points at the target (how cameras look), with local +Y as
    /// close to up as it can be.
    void LookAt(glm::vec3 target, glm::vec3 up = {0.0f, 1.0f, 0.0f});

private:
    Ref<SceneTransform> _parent;
};

/// The object's transform, added first when it has none.
SceneTransform& RequireTransform(SceneObject& object);

} // namespace engine
