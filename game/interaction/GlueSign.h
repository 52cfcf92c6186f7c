#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneObject.h"

namespace game {

/// Shows its sign while sand adhesion is switched off (the space key), so a player who pressed it
/// by chance sees why nothing sticks. Reads the adhesion system of the scene's entity world every
/// frame; main thread.
class GlueSign final : public engine::Component {
public:
    engine::Ref<engine::SceneObject> Sign; // shown only while the glue is off

protected:
    void OnUpdate() override;
};

} // namespace game
