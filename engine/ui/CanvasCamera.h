#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>

namespace engine {

/// A half-line in world space; Direction has unit length.
struct UiRay {
    glm::vec3 Origin{0.0f};
    glm::vec3 Direction{0.0f, 0.0f, 1.0f};
};

/// A camera as the UI sees it: view and projection matrices (GL clip conventions, looking down -z
/// of its view space) and the size of the screen it draws on. Screen points are pixels from the
/// lower-left corner.
struct CameraProjection {
    glm::mat4 View{1.0f};
    glm::mat4 Projection{1.0f};
    glm::vec2 ScreenSize{1.0f}; // pixels

    /// x and y: the pixel the world point lands on; z: its distance in front of the camera along
    /// the view axis (negative behind it).
    glm::vec3 WorldToScreenPoint(glm::vec3 world) const;

    /// The ray from the near plane through the pixel.
    UiRay ScreenPointToRay(glm::vec2 screen) const;

    /// The world point seen at the pixel, at a distance in front of the camera along the view axis.
    glm::vec3 ScreenPointAtDepth(glm::vec2 screen, float depth) const;
};

/// Implemented by a camera component that canvases in camera or world mode draw through. The UI
/// asks for the projection whenever it needs one, so a moving camera is always seen as it is now.
class ICanvasCamera {
public:
    virtual ~ICanvasCamera() = default;

    virtual CameraProjection GetCameraProjection() const = 0;
};

/// Where the ray meets the plane through the point with the normal, or nothing when the ray runs
/// parallel to the plane or the plane lies behind its origin.
std::optional<glm::vec3> IntersectPlane(const UiRay& ray, glm::vec3 planePoint,
                                        glm::vec3 planeNormal);

} // namespace engine
