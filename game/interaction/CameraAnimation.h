#pragma once

#include "engine/scene/Component.h"

#include <glm/vec3.hpp>

namespace game {

/// Places its scene object (the camera) between a play pose and a presentation pose by the
/// store's EndInterp, every frame. Positions and Euler angles are interpolated linearly, so a
/// pair of angles such as 350 and 10 sweeps the long way round.
class CameraAnimation final : public engine::Component {
public:
    /// A pose relative to the parent: position, and rotation as Euler angles in degrees.
    struct KeyData {
        glm::vec3 Position{0.0f};
        glm::vec3 Rotation{0.0f};
    };

    KeyData Start; // while playing (EndInterp 0)
    KeyData End;   // at the stage end (EndInterp 1)

protected:
    void OnUpdate() override;
};

} // namespace game
