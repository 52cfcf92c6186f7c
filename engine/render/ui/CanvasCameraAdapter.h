#pragma once

#include "engine/scene/Component.h"
#include "engine/ui/CanvasCamera.h"

namespace engine {

/// Lets canvases in camera or world mode see through the Camera on the same scene object: add it
/// beside the camera and hand it to Canvas::SetCamera. The projection is the camera's view of the
/// current screen, asked afresh each time, so a moving camera is seen where it is now. Without a
/// camera on the object it answers as a screen overlay draws (screen pixels). Main thread only.
class CanvasCameraAdapter final : public Component, public ICanvasCamera {
public:
    CameraProjection GetCameraProjection() const override;
};

} // namespace engine
