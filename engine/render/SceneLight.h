#pragma once

#include "engine/render/Lighting.h"
#include "engine/scene/Component.h"

namespace engine {

/// Turns the renderer's light with its scene object: while one is enabled, the key light's and the
/// sky's directions (Lighting) are taken in the object's space, so a light rig that turns with a
/// subject lights it alike in every pose. Colours and shadows stay as the renderer's Lighting sets
/// them. Main thread only.
class SceneLight final : public Component {
public:
    /// The scene light enabled last, or null.
    static const SceneLight* GetActive();

    /// The lighting as it falls now: its directions turned by the object's world rotation.
    Lighting Apply(const Lighting& lighting) const;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace engine
