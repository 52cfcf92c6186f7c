/*
 * Turns a camera's pose and lens settings into view and projection matrices, and uses them to
 * convert points between world space and screen pixels. Camera::GetView returns a CameraView by
 * value, so a conversion works on a snapshot that later changes to the camera do not touch.
 * Enabling and disabling cameras edits one shared list, which GetMain searches in order.
 */
#include "engine/render/Camera.h"

#include "engine/core/Screen.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneTransform.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// The pointers do not own their cameras, so OnDisable has to take a camera out before it is
// destroyed.
std::vector<Camera*>& EnabledCameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}

glm::vec3 Unproject(const glm::mat4& inverseViewProjection, glm::vec3 ndc) {
    const glm::vec4 world = inverseViewProjection * glm::vec4(ndc, 1.0f);
    // The inverse projection leaves w different from 1 in perspective; dividing by it gives the
    // actual position.
    return glm::vec3(world) / world.w;
}

} // namespace

Ray CameraView::ScreenPointToRay(glm::vec2 screenPoint) const {
    // Maps 0..size to -1..1: on a screen 800 wide, x = 200 gives 200 / 800 * 2 - 1 = -0.5.
    const glm::vec2 ndc = screenPoint / ScreenSize * 2.0f - 1.0f;
    const glm::mat4 inverse = glm::inverse(GetViewProjection());
    const glm::vec3 nearPoint = Unproject(inverse, {ndc, -1.0f});
    const glm::vec3 farPoint = Unproject(inverse, {ndc, 1.0f});
    return {nearPoint, glm::normalize(farPoint - nearPoint)};
}

glm::vec3 CameraView::WorldToScreenPoint(glm::vec3 worldPoint) const {
    const glm::vec4 clip = GetViewProjection() * glm::vec4(worldPoint, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    const float depth = -(View * glm::vec4(worldPoint, 1.0f)).z;
    return {(ndc + 1.0f) * 0.5f * ScreenSize, depth};
}

glm::vec3 CameraView::ScreenToWorldPoint(glm::vec3 screenPoint) const {
    // The point at view depth z on the line of the screen point: intersect that line with the
    // plane z units in front of the camera (works for both projections).
    const Ray ray = ScreenPointToRay(glm::vec2(screenPoint));
    const glm::mat4 cameraToWorld = glm::inverse(View);
    const glm::vec3 eye = glm::vec3(cameraToWorld[3]);
    const glm::vec3 forward = -glm::normalize(glm::vec3(cameraToWorld[2]));
    const float along = glm::dot(ray.Direction, forward);
    // The ray starts on the near plane, so the depth already covered is subtracted; a slanted ray
    // then travels farther than the depth it gains. With a start depth of 0.3, z = 10 and along =
    // 0.8, the distance is 9.7 / 0.8 = 12.125.
    const float distance = (screenPoint.z - glm::dot(ray.Origin - eye, forward)) / along;
    return ray.GetPoint(distance);
}

glm::vec2 WindowToScreenPoint(glm::vec2 windowPoint, int screenHeight) {
    return {windowPoint.x, static_cast<float>(screenHeight) - windowPoint.y};
}

CameraView Camera::GetView(glm::vec2 screenSize) const {
    CameraView view;
    // At least one pixel per side, so a 0x0 screen cannot make the aspect ratio divide by zero.
    view.ScreenSize = glm::max(screenSize, glm::vec2(1.0f));
    const SceneTransform* transform = GetSceneObject().GetComponent<SceneTransform>();
    // Without a transform, View stays the identity: the camera sits at the world origin.
    if (transform != nullptr) {
        const glm::mat4 pose = glm::translate(glm::mat4(1.0f), transform->GetPosition())
                               * glm::mat4_cast(transform->GetRotation());
        view.View = glm::inverse(pose);
    }
    const float aspect = view.ScreenSize.x / view.ScreenSize.y;
    if (IsOrthographic()) {
        const float halfHeight = OrthographicSize;
        const float halfWidth = halfHeight * aspect;
        view.Projection =
            glm::ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, NearClip, FarClip);
    } else {
        view.Projection = glm::perspective(glm::radians(FieldOfView), aspect, NearClip, FarClip);
    }
    return view;
}

CameraView Camera::GetView() const {
    return GetView(glm::vec2(Screen::GetSize()));
}

Camera* Camera::GetMain() {
    for (Camera* camera : EnabledCameras()) {
        if (camera->IsMain) {
            return camera;
        }
    }
    return nullptr;
}

void Camera::OnEnable() {
    EnabledCameras().push_back(this);
}

void Camera::OnDisable() {
    auto& cameras = EnabledCameras();
    // Keeps the order of the remaining cameras, on which GetMain's choice depends.
    cameras.erase(std::remove(cameras.begin(), cameras.end(), this), cameras.end());
}

} // namespace engine
