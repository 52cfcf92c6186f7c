/*
 * Blends a start and an end pose by one progress value read from the store on each update, so it
 * keeps no animation state of its own.
 */
#include "game/interaction/CameraAnimation.h"

#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneTransform.h"
#include "game/state/DataInstance.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>

namespace game {

namespace {

// Euler angles in degrees applied about z first, then x, then y.
glm::quat FromEulerZXY(glm::vec3 degrees) {
    const glm::vec3 r = glm::radians(degrees);
    const glm::quat aboutX = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat aboutY = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat aboutZ = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    // Quaternion products act from right to left, so the turn about z comes first.
    return aboutY * aboutX * aboutZ;
}

} // namespace

void CameraAnimation::OnUpdate() {
    // Progress outside 0 to 1 would carry the camera beyond either pose.
    const float t = std::clamp(SingletonComponent<DataInstance>::Instance()->EndInterp, 0.0f, 1.0f);
    engine::SceneTransform& transform = engine::RequireTransform(GetSceneObject());
    transform.LocalPosition = Start.Position + (End.Position - Start.Position) * t;
    // The angles are blended before the conversion: from 350 to 10 at t = 0.5 gives 180, not 0.
    transform.LocalRotation = FromEulerZXY(Start.Rotation + (End.Rotation - Start.Rotation) * t);
}

} // namespace game
