#pragma once

#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace velmora {

/// Scales a sprite so that its texture fills an orthographic camera's view: the full height, or
/// the full width where the screen is wider than the texture. Every frame it also logs the
/// sprite's measurements at debug level, for a perspective camera too. Main thread only.
class SpriteRenderFitCamera final : public engine::Component {
public:
    SpriteRenderFitCamera() = default;

    SpriteRenderFitCamera(engine::SpriteDrawer* spriteDisplay, engine::Camera* camera)
        : SpriteDisplay(spriteDisplay)
        , Camera(camera) {}

    engine::Ref<engine::SpriteDrawer> SpriteDisplay; // scaled through its object's transform
    engine::Ref<engine::Camera> Camera;              // the view the scale is computed for

protected:
    void OnUpdate() override;

private:
    bool _reportedMissing = false; // a scene set up without its fields says so once
};

} // namespace velmora
