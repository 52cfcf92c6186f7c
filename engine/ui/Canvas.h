#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/CanvasCamera.h"

#include <concepts>
#include <cstddef>
#include <optional>
#include <vector>

namespace engine {

class SceneObject;
class UiRect;

/// How a canvas reaches the screen. The numbers are those that saved settings use.
enum class CanvasRenderMode {
    ScreenOverlay = 0, // drawn over everything; world space is screen pixels from the lower-left
    ScreenCamera = 1,  // a plane at PlaneDistance in front of its camera, filling the view
    World = 2,         // a rect placed in the world like any object, seen through its camera
};

/// The root of a UI hierarchy: the rects below its own UI rect are drawn and hit-tested through
/// it. A root canvas in a screen mode covers the screen: its rect is sized to the screen divided by
/// the scale factor (from a CanvasFit on the same object, when there is one), so children lay
/// out in canvas units. A canvas below another canvas is nested and follows its root. Main thread.
class Canvas final : public Component {
public:
    CanvasRenderMode RenderMode = CanvasRenderMode::ScreenOverlay;
    float PlaneDistance = 100.0f; // camera mode: world units in front of the camera
    int SortOrder = 0;            // among canvases of the same kind, higher draws later (on top)

    /// A canvas of that mode; given here, the layout at creation already follows it.
    explicit Canvas(CanvasRenderMode renderMode = CanvasRenderMode::ScreenOverlay)
        : RenderMode(renderMode) {}

    /// The camera of the camera and world modes; a camera canvas without one behaves as an overlay.
    template <class T>
    void SetCamera(
        T* camera) requires std::derived_from<T, Component> && std::derived_from<T, ICanvasCamera> {
        _cameraComponent = camera;
        _camera = camera;
    }

    void SetCamera(std::nullptr_t) {
        _cameraComponent = nullptr;
        _camera = nullptr;
    }

    /// The camera, or null when none was set or it has been destroyed.
    const ICanvasCamera* GetCamera() const { return _cameraComponent ? _camera : nullptr; }

    std::optional<CameraProjection> GetCameraProjection() const;

    /// Canvas units to screen pixels of a root screen canvas (a nested canvas answers for its
    /// root; a world canvas answers 1).
    float GetScaleFactor() const;

    /// No canvas lies above this one.
    bool IsRootCanvas() const;

    /// The top-most canvas above this one, or this one.
    Canvas& GetRootCanvas() const;

    UiRect& GetUiRect() const;

    /// Sizes and places a root screen canvas's rect for the current screen and camera; does
    /// nothing for world or nested canvases.
    void Refresh();

    /// The canvas on the object itself, else on the nearest ancestor rect; null when none.
    static Canvas* FindNearest(const SceneObject& object);

    /// The active root canvases of the open scenes, back to front: camera and world canvases by
    /// SortOrder, then overlays by SortOrder (ties keep scene order).
    static std::vector<Canvas*> GetRootCanvases();

protected:
    void OnCreate() override;

private:
    float ComputeScaleFactor(glm::vec2 screenSize) const;

    Ref<Component> _cameraComponent;
    const ICanvasCamera* _camera = nullptr; // valid while _cameraComponent is alive
    float _appliedScaleFactor = 1.0f;       // the factor of the last Refresh
};

} // namespace engine
