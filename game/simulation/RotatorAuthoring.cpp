/*
 * Limits an authored turn rate to the slider's range and hands it to the entity as a Rotator.
 */
#include "game/simulation/RotatorAuthoring.h"

#include "engine/conversion/EntityConversion.h"
#include "engine/ecs/World.h"
#include "game/simulation/Rotator.h"

#include <algorithm>
#include <cmath>

namespace game {

void RotatorAuthoring::SetSpeed(float degreesPerSecond) {
    // NaN needs its own test: std::clamp's comparisons are false for it.
    _speed = std::isnan(degreesPerSecond) ? MIN_SPEED
                                          : std::clamp(degreesPerSecond, MIN_SPEED, MAX_SPEED);
}

void RotatorAuthoring::Convert(engine::Entity entity, engine::EntityConversion& conversion) const {
    conversion.GetWorld().AddComponent(entity, Rotator{_speed});
}

} // namespace game
