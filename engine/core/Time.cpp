#include "engine/core/Time.h"

namespace engine {

void Time::BeginFrame(float deltaSeconds) {
    // The first frame starts at time 0; each later one adds the delta of the one before.
    if (_frameCount >= 0) {
        _sinceStart += _deltaTime;
    }
    _deltaTime = deltaSeconds;
    ++_frameCount;
}

void Time::Reset() {
    _deltaTime = 0.0f;
    _sinceStart = 0.0;
    _frameCount = -1;
}

} // namespace engine
