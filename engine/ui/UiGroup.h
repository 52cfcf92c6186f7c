#pragma once

#include "engine/scene/Component.h"

namespace engine {

/// Fades and switches off a whole branch of the UI at once: the alpha multiplies every graphic
/// below the object (groups nest), and a branch that blocks no raycasts, or is fully transparent,
/// takes no pointer events, so hidden controls cannot be pressed. An animator that fades the group
/// out or in sets BlocksRaycasts as the fade starts.
class UiGroup final : public Component {
public:
    float Alpha = 1.0f; // 0..1
    bool BlocksRaycasts = true;
};

} // namespace engine
