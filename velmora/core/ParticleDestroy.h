#pragma once

#include "engine/render/ParticleEffect.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace velmora {

/// Removes its scene object once the particle effect on the same object has stopped: finished
/// emitting with no live particle left, or stopped. Checks every frame; main thread.
class ParticleDestroy final : public engine::Component {
public:
    /// The particle effect on the same scene object, looked up once and cached.
    engine::ParticleEffect* ParticleSystem();

protected:
    void OnUpdate() override;

private:
    engine::Ref<engine::ParticleEffect> _ParticleSystem;
};

} // namespace velmora
