/*
 * Keeps a sliding window of recent frames, from which Update sets the pour rate, and passes
 * sliding and landings on from the latest step; Silence empties the window.
 */
#include "app/SoundFeed.h"

#include "engine/physics/granular/GrainSolver.h"

#include <algorithm>

namespace app {

void SoundFeed::Update(int grainsMade, const engine::granular::GrainActivity* activity,
                       float deltaSeconds) {
    _recent.push_back({deltaSeconds, grainsMade});
    _recentSeconds += deltaSeconds;
    _recentGrains += grainsMade;
    // Drops a frame only if the rest still cover the window: of three 0.125 s frames one goes, two
    // stay.
    while (_recent.size() > 1 && _recentSeconds - _recent.front().Seconds >= POUR_WINDOW_SECONDS) {
        _recentSeconds -= _recent.front().Seconds;
        _recentGrains -= _recent.front().Grains;
        _recent.pop_front();
    }
    // Until the window fills, its full length divides: 10 grains in a first 0.125 s give 50 a
    // second, not 80.
    const float window = std::max(_recentSeconds, POUR_WINDOW_SECONDS);
    _controls.SetPourRate(static_cast<float>(_recentGrains) / window);
    _sliding = activity != nullptr ? activity->SlidingSpeed : 0.0f;
    _controls.SetSlidingSpeed(_sliding);
    if (activity != nullptr) {
        _controls.AddLandings(activity->Landed);
    }
}

void SoundFeed::Silence() {
    _recent.clear();
    _recentSeconds = 0.0f;
    _recentGrains = 0;
    _sliding = 0.0f;
    _controls.SetPourRate(0.0f);
    _controls.SetSlidingSpeed(0.0f);
}

bool SoundFeed::IsAsking() const {
    return _recentGrains > 0 || _sliding > 0.0f;
}

} // namespace app
