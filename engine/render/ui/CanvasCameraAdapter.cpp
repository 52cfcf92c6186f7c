#include "engine/render/ui/CanvasCameraAdapter.h"

#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

namespace {

// As deep as an overlay canvas lets its elements stand in front of or behind the screen.
constexpr float OVERLAY_DEPTH_RANGE = 100000.0f;

} // namespace

CameraProjection CanvasCameraAdapter::GetCameraProjection() const {
    CameraProjection projection;
    const Camera* camera = GetSceneObject().GetComponent<Camera>();
    if (camera == nullptr) {
        projection.ScreenSize = glm::vec2(Screen::GetSize());
        projection.Projection =
            glm::ortho(0.0f, projection.ScreenSize.x, 0.0f, projection.ScreenSize.y,
                       -OVERLAY_DEPTH_RANGE, OVERLAY_DEPTH_RANGE);
        return projection;
    }
    const CameraView view = camera->GetView();
    projection.View = view.View;
    projection.Projection = view.Projection;
    projection.ScreenSize = view.ScreenSize;
    return projection;
}

} // namespace engine
