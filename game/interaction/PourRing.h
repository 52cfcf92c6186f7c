#pragma once

#include "engine/render/Material.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneObject.h"

#include <memory>

namespace game {

/// The answer to a finger on the board from the first frame of the touch: a soft ring in the
/// selected colour, drawn on the board under the finger where the sand will land, following it
/// while it moves, and fading out when it lifts. It only shows the store's pour point; when sand
/// comes is the spawner's business. Runs in the scene update, after the UI events of its frame
/// and before the frame is drawn; main thread.
class PourRing final : public engine::Component {
public:
    /// How long the ring takes to fade once the finger lifts, in seconds of frame time.
    static constexpr float FADE_SECONDS = 0.3f;

    /// How far above the board the ring lies, so the board never hides it.
    static constexpr float LIFT = 0.004f;

    engine::Ref<engine::SceneObject> Ring; // with a transform and the drawer; hidden while faded
    std::shared_ptr<engine::Material> Material; // the ring's; its colour is set every frame

    /// 1 while the finger is down, falling to 0 after it lifts.
    float GetAlpha() const { return _alpha; }

protected:
    void OnUpdate() override;

private:
    float _alpha = 0.0f;
};

} // namespace game
