#pragma once

#include "engine/core/Random.h"
#include "engine/scene/Component.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace engine {

/// One live particle, in world space.
struct Particle {
    glm::vec3 Position{0.0f};
    glm::vec3 Velocity{0.0f};
    float Age = 0.0f;      // seconds since it was emitted
    float Lifetime = 1.0f; // seconds it lives
};

/// A small burst of particles at its scene object's position: it emits for Duration seconds at
/// EmissionRate (plus Burst at the start), each particle lives Lifetime seconds under Gravity, and
/// then the effect is stopped. Stopped means: finished emitting with no live particle left, or
/// stopped by Stop. Advances with the frame's delta time in its per-frame update. Main thread only.
class ParticleEffect final : public Component {
public:
    float Duration = 1.0f;      // seconds of emission
    float EmissionRate = 40.0f; // particles per second while emitting
    int Burst = 0;              // particles emitted at once when it starts
    float Lifetime = 0.8f;      // seconds
    float StartSpeed = 1.5f;    // units per second, in a random direction of the upper half
    glm::vec3 Gravity{0.0f, -4.0f, 0.0f};
    float Size = 0.06f; // world units across
    glm::vec4 Color{1.0f, 0.85f, 0.5f, 1.0f};
    bool PlayOnCreate = true;
    uint64_t Seed = 1; // the same seed gives the same particles

    /// Starts (again) from the beginning.
    void Play();

    /// Stops emitting and removes the live particles: the effect is stopped at once.
    void Stop();

    /// True when finished (emission over, no live particle) or stopped.
    bool IsStopped() const { return !_playing; }

    /// True while within Duration of the start and not stopped.
    bool IsEmitting() const { return _playing && _elapsed < Duration; }

    std::span<const Particle> GetParticles() const { return _particles; }

    /// Advances by deltaSeconds (called by the per-frame update with the frame's delta time).
    void Advance(float deltaSeconds);

protected:
    void OnCreate() override;
    void OnUpdate() override;

private:
    void Emit(int count);

    std::vector<Particle> _particles;
    RandomGenerator _random;
    float _elapsed = 0.0f;
    float _owed = 0.0f; // fractional particles not yet emitted
    bool _playing = false;
};

} // namespace engine
