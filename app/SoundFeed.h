#pragma once

#include "engine/audio/SoundControls.h"

#include <deque>

namespace engine::granular {
struct GrainActivity;
} // namespace engine::granular

namespace app {

/// Turns what the sand did in each frame into the sound controls: the pour rate from the grains
/// made (averaged over a short window, since the spawner makes them in bursts ten times a second),
/// the grains that landed in the physics step, and the speed of the sand sliding. The cost is a few
/// numbers a frame, however many grains there are. Main thread.
class SoundFeed {
public:
    /// Grains made over this much game time make one pour rate: two of the spawner's ticks.
    static constexpr float POUR_WINDOW_SECONDS = 0.2f;

    explicit SoundFeed(engine::SoundControls& controls)
        : _controls(controls) {}

    /// One frame of deltaSeconds, in which grainsMade grains came into being; activity is the
    /// physics step's (null when nothing stepped).
    void Update(int grainsMade, const engine::granular::GrainActivity* activity,
                float deltaSeconds);

    /// Nothing sounds (the game is paused, or its scene has no sand): the sounds fade out.
    void Silence();

    /// True while the feed still asks for sound.
    bool IsAsking() const;

private:
    struct Made {
        float Seconds;
        int Grains;
    };

    engine::SoundControls& _controls;
    std::deque<Made> _recent; // the frames of the last window
    float _recentSeconds = 0.0f;
    int _recentGrains = 0;
    float _sliding = 0.0f;
};

} // namespace app
