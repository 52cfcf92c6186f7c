/*
 * Sets and clears the one shared frame delta that DeltaTime returns.
 */
#include "engine/core/Time.h"

namespace engine {

void Time::BeginFrame(float deltaSeconds) {
    _deltaTime = deltaSeconds;
}

void Time::Reset() {
    _deltaTime = 0.0f;
}

} // namespace engine
