#pragma once

#include "engine/conversion/AuthoringComponent.h"

namespace game {

/// Gives the converted entity a Rotator with the authored speed, unchanged (degrees per second).
class RotatorAuthoring final : public engine::AuthoringComponent {
public:
    static constexpr float MIN_SPEED = 0.0f; // the editor's slider range
    static constexpr float MAX_SPEED = 360.0f;

    float GetSpeed() const { return _speed; }

    /// Sets the speed within the slider's range; a value that is not a number gives the minimum.
    void SetSpeed(float degreesPerSecond);

    void Convert(engine::Entity entity, engine::EntityConversion& conversion) const override;

private:
    float _speed = 180.0f; // degrees per second
};

} // namespace game
