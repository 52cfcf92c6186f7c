/*
 * Simulates a short-lived burst of particles on the CPU. Play resets the state and emits the
 * burst, then each update ages, moves and removes particles before emitting new ones. Emission
 * stops once _elapsed reaches Duration, and the effect ends when the last particle has died.
 */
#include "engine/render/ParticleEffect.h"

#include "engine/core/FrameDemand.h"
#include "engine/core/Time.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

void ParticleEffect::Play() {
    _particles.clear();
    // Reseeding on each start makes a replay repeat the same directions.
    _random.Seed(Seed);
    _elapsed = 0.0f;
    _owed = 0.0f;
    _playing = true;
    Emit(Burst);
}

void ParticleEffect::Stop() {
    _particles.clear();
    _playing = false;
}

void ParticleEffect::OnCreate() {
    if (PlayOnCreate) {
        Play();
    }
}

void ParticleEffect::OnUpdate() {
    Advance(Time::DeltaTime());
    if (_playing && !_particles.empty()) {
        FrameDemand::RequestNextFrame();
    }
}

void ParticleEffect::Emit(int count) {
    const SceneTransform* transform = GetSceneObject().GetComponent<SceneTransform>();
    // Read once per call: particles keep their world position afterwards and do not follow the
    // object.
    const glm::vec3 origin = transform != nullptr ? transform->GetPosition() : glm::vec3(0.0f);
    for (int i = 0; i < count; ++i) {
        // A direction in the upper hemisphere, spread evenly over it.
        const float up = _random.NextFloat();
        const float around = _random.Range(0.0f, 2.0f * std::numbers::pi_v<float>);
        // A uniform height with the matching circle radius covers the hemisphere evenly; up = 0.6
        // gives side = 0.8. The max keeps rounding from making the root's argument negative.
        const float side = std::sqrt(std::max(0.0f, 1.0f - up * up));
        const glm::vec3 direction{side * std::cos(around), up, side * std::sin(around)};
        _particles.push_back({origin, direction * StartSpeed, 0.0f, Lifetime});
    }
}

void ParticleEffect::Advance(float deltaSeconds) {
    if (!_playing) {
        return;
    }
    for (Particle& particle : _particles) {
        particle.Age += deltaSeconds;
        // Velocity changes before position, so the move already uses the new speed.
        particle.Velocity += Gravity * deltaSeconds;
        particle.Position += particle.Velocity * deltaSeconds;
    }
    // Runs before Emit, so new particles start at age 0 and are not moved in the step that makes
    // them.
    std::erase_if(_particles, [](const Particle& p) { return p.Age >= p.Lifetime; });

    // Emission covers the part of this step that lies inside Duration.
    const float emitting = std::clamp(Duration - _elapsed, 0.0f, deltaSeconds);
    _elapsed += deltaSeconds;
    _owed += emitting * EmissionRate;
    // The fraction carries over: at 40 per second and steps of 0.02 s, 0.8 is owed and none is
    // emitted, then 1.6 is owed, one is emitted and 0.6 stays.
    const int due = static_cast<int>(_owed);
    _owed -= static_cast<float>(due);
    Emit(due);

    if (_elapsed >= Duration && _particles.empty()) {
        _playing = false;
    }
}

} // namespace engine
