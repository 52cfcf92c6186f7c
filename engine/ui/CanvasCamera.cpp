/*
 * Converts between world points and screen pixels through a camera's matrices, and meets rays with
 * planes. Going to the screen applies view, projection and the divide by w; coming back inverts
 * the combined matrix, with the depth chosen by the caller's purpose.
 */
#include "engine/ui/CanvasCamera.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

#include <cmath>

namespace engine {

namespace {

glm::vec2 ScreenToNdc(glm::vec2 screen, glm::vec2 size) {
    // On a 1080 pixel wide screen, x = 0 gives -1, 540 gives 0 and 1080 gives 1.
    return screen / size * 2.0f - 1.0f;
}

glm::vec3 Unproject(const glm::mat4& inverseViewProjection, glm::vec3 ndc) {
    const glm::vec4 world = inverseViewProjection * glm::vec4(ndc, 1.0f);
    // Dividing by w undoes the perspective scaling left in the homogeneous result.
    return glm::vec3(world) / world.w;
}

} // namespace

glm::vec3 CameraProjection::WorldToScreenPoint(glm::vec3 world) const {
    const glm::vec4 view = View * glm::vec4(world, 1.0f);
    const glm::vec4 clip = Projection * view;
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    const glm::vec2 screen = (ndc + 1.0f) * 0.5f * ScreenSize;
    // View space looks down -z, so a point at view z -5 reports a distance of 5.
    return {screen, -view.z};
}

UiRay CameraProjection::ScreenPointToRay(glm::vec2 screen) const {
    const glm::mat4 inverse = glm::inverse(Projection * View);
    const glm::vec2 ndc = ScreenToNdc(screen, ScreenSize);
    // GL clip space puts the near plane at depth -1 and the far plane at 1.
    const glm::vec3 nearPoint = Unproject(inverse, {ndc, -1.0f});
    const glm::vec3 farPoint = Unproject(inverse, {ndc, 1.0f});
    return {nearPoint, glm::normalize(farPoint - nearPoint)};
}

glm::vec3 CameraProjection::ScreenPointAtDepth(glm::vec2 screen, float depth) const {
    // The clip depth of a view-space point depends only on its view z, so one point on the view
    // axis gives the depth of the whole plane.
    const glm::vec4 clip = Projection * glm::vec4(0.0f, 0.0f, -depth, 1.0f);
    const float ndcZ = clip.z / clip.w;
    return Unproject(glm::inverse(Projection * View), {ScreenToNdc(screen, ScreenSize), ndcZ});
}

std::optional<glm::vec3> IntersectPlane(const UiRay& ray, glm::vec3 planePoint,
                                        glm::vec3 planeNormal) {
    const float facing = glm::dot(ray.Direction, planeNormal);
    if (std::abs(facing) < 1e-8f) {
        return std::nullopt;
    }
    // From z = 0 looking along -z, a plane at z = -10 with normal +z gives -10 / -1 = 10.
    const float distance = glm::dot(planePoint - ray.Origin, planeNormal) / facing;
    if (distance < 0.0f) {
        return std::nullopt;
    }
    return ray.Origin + ray.Direction * distance;
}

} // namespace engine
