#pragma once

#include "engine/core/Ray.h"
#include "engine/scene/Component.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine {

enum class Projection {
    Perspective,
    Orthographic,
};

/// The matrices of one view and the screen they map to. Screen points are in pixels with the
/// origin at the bottom-left corner of the screen (as the UI and the safe area count them); a
/// screen point's z is the distance in front of the camera, in world units.
struct CameraView {
    glm::mat4 View{1.0f};       // world to camera (camera looks down its -Z)
    glm::mat4 Projection{1.0f}; // camera to clip space
    glm::vec2 ScreenSize{1.0f}; // pixels

    glm::mat4 GetViewProjection() const { return Projection * View; }

    /// The ray from the camera through the screen point: from the near plane, away from the
    /// camera (parallel rays for an orthographic camera).
    Ray ScreenPointToRay(glm::vec2 screenPoint) const;

    /// Where the world point appears: x and y in screen pixels, z its distance in front.
    glm::vec3 WorldToScreenPoint(glm::vec3 worldPoint) const;

    /// The world point at the screen point's x and y and at z units in front of the camera.
    glm::vec3 ScreenToWorldPoint(glm::vec3 screenPoint) const;
};

/// Window pixels (origin top-left, as pointer events carry them) to screen points (origin
/// bottom-left) on a screen of the given height.
glm::vec2 WindowToScreenPoint(glm::vec2 windowPoint, int screenHeight);

/// A camera on a scene object: its pose comes from the object's SceneTransform, its screen from
/// engine::Screen. The main camera is the first enabled camera with IsMain set, in the order the
/// cameras were enabled. Main thread only.
class Camera final : public Component {
public:
    ::engine::Projection Projection = Projection::Perspective;
    float FieldOfView = 60.0f;     // vertical, degrees (perspective)
    float OrthographicSize = 5.0f; // half the view's height, world units (orthographic)
    float NearClip = 0.3f;
    float FarClip = 1000.0f;
    bool IsMain = true;
    glm::vec4 Background{0.87f, 0.89f, 0.90f, 1.0f}; // top of the calm gradient behind the scene

    bool IsOrthographic() const { return Projection == Projection::Orthographic; }

    /// The camera's view of a screen of this size (the current screen by default).
    CameraView GetView(glm::vec2 screenSize) const;

    CameraView GetView() const;

    Ray ScreenPointToRay(glm::vec2 screenPoint) const {
        return GetView().ScreenPointToRay(screenPoint);
    }

    glm::vec3 WorldToScreenPoint(glm::vec3 worldPoint) const {
        return GetView().WorldToScreenPoint(worldPoint);
    }

    glm::vec3 ScreenToWorldPoint(glm::vec3 screenPoint) const {
        return GetView().ScreenToWorldPoint(screenPoint);
    }

    /// The main camera, or null.
    static Camera* GetMain();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace engine
