#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiText.h"

#include <string>

namespace game {

/// A short message on screen: Show puts the text up, and it goes again after a few seconds of
/// frame time, fading over the last half second. The plate belongs on another object than this
/// component, which goes on counting while the plate is hidden. Main thread.
class Notice final : public engine::Component {
public:
    static constexpr float SHOWN_SECONDS = 4.0f;

    engine::Ref<engine::SceneObject> Plate; // shown only while there is a message
    engine::Ref<engine::UiText> Text;       // on the plate
    engine::Ref<engine::Graphic> Face;      // the plate's own graphic, faded with the text

    void Show(std::string message);

protected:
    void OnUpdate() override;

private:
    float _left = 0.0f;      // seconds the message stays up
    float _faceAlpha = 0.0f; // the plate's own alpha, before any fade
};

} // namespace game
