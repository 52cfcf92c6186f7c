/*
 * Places scene objects in a tree of transforms. Each transform stores only its local position,
 * rotation and scale, and world values are computed on request by walking up the parents. The
 * world setters go the other way, taking the parent's part out before storing a local value.
 * LookAt builds on both, reading the world position and writing a world rotation.
 */
#include "engine/scene/SceneTransform.h"

#include "engine/core/Assert.h"
#include "engine/scene/SceneObject.h"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

void SceneTransform::SetParent(SceneTransform* parent) {
    // The walk starts at the new parent itself, so passing this object is refused too, and null
    // skips the loop and detaches. GetWorldMatrix and GetRotation recurse up the parents and end
    // only because no loop gets in here.
    for (const SceneTransform* up = parent; up != nullptr; up = up->GetParent()) {
        if (up == this) {
            Expect(false, "SceneTransform::SetParent would make a loop of parents");
            return;
        }
    }
    _parent = parent;
}

glm::mat4 SceneTransform::GetLocalMatrix() const {
    const glm::mat4 translated = glm::translate(glm::mat4(1.0f), LocalPosition);
    return glm::scale(translated * glm::mat4_cast(LocalRotation), LocalScale);
}

// Nothing is cached, so a parent's move shows at once. Under a parent at x = 10 with scale 2, a
// child at local x = 1 is at world x = 12.
glm::mat4 SceneTransform::GetWorldMatrix() const {
    const SceneTransform* parent = GetParent();
    return parent != nullptr ? parent->GetWorldMatrix() * GetLocalMatrix() : GetLocalMatrix();
}

glm::vec3 SceneTransform::GetPosition() const {
    return glm::vec3(GetWorldMatrix()[3]);
}

// Inverts the parent's whole matrix, scale included: world x = 12 under a parent at x = 10 with
// scale 2 is stored as local x = 1.
void SceneTransform::SetPosition(glm::vec3 position) {
    const SceneTransform* parent = GetParent();
    LocalPosition = parent != nullptr
                        ? glm::vec3(glm::inverse(parent->GetWorldMatrix()) * glm::vec4(position, 1))
                        : position;
}

glm::quat SceneTransform::GetRotation() const {
    const SceneTransform* parent = GetParent();
    return parent != nullptr ? parent->GetRotation() * LocalRotation : LocalRotation;
}

// The inverse goes on the left because GetRotation multiplies parent by local: parent *
// (inverse(parent) * rotation) gives rotation back.
void SceneTransform::SetRotation(glm::quat rotation) {
    const SceneTransform* parent = GetParent();
    LocalRotation = parent != nullptr ? glm::inverse(parent->GetRotation()) * rotation : rotation;
}

glm::vec3 SceneTransform::GetForward() const {
    return GetRotation() * glm::vec3(0.0f, 0.0f, 1.0f);
}

glm::vec3 SceneTransform::GetUp() const {
    return GetRotation() * glm::vec3(0.0f, 1.0f, 0.0f);
}

glm::vec3 SceneTransform::GetRight() const {
    return GetRotation() * glm::vec3(1.0f, 0.0f, 0.0f);
}

void SceneTransform::LookAt(glm::vec3 target, glm::vec3 up) {
    const glm::vec3 eye = GetPosition();
    // A target at the eye gives no direction to normalise, so the rotation stays as it is.
    if (glm::length(target - eye) < 1e-6f) {
        return;
    }
    // Looking straight along up has no sideways direction: take -Z as up then.
    const glm::vec3 direction = glm::normalize(target - eye);
    // Both vectors have unit length, so the cross product is the sine of their angle; it nears
    // zero for straight up and straight down alike.
    const bool alongUp = glm::length(glm::cross(direction, glm::normalize(up))) < 1e-4f;
    // lookAt gives world-to-view; its inverse's rotation is the object's.
    const glm::mat4 view = glm::lookAt(eye, target, alongUp ? glm::vec3(0, 0, -1) : up);
    SetRotation(glm::quat_cast(glm::inverse(glm::mat3(view))));
}

SceneTransform& RequireTransform(SceneObject& object) {
    if (auto* transform = object.GetComponent<SceneTransform>()) {
        return *transform;
    }
    return object.AddComponent<SceneTransform>();
}

} // namespace engine
