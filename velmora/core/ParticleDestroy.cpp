#include "velmora/core/ParticleDestroy.h"

#include "velmora/core/ComponentExtension.h"
#include "velmora/core/SceneObjectExtension.h"

namespace velmora {

engine::ParticleEffect* ParticleDestroy::ParticleSystem() {
    return ComponentExtension::GetComponentInstance(*this, _ParticleSystem).Get();
}

void ParticleDestroy::OnUpdate() {
    // An object without an effect has nothing to wait for: it stays.
    const engine::ParticleEffect* effect = ParticleSystem();
    if (effect != nullptr && effect->IsStopped()) {
        SceneObjectExtension::Destroy(GetSceneObject());
    }
}

} // namespace velmora
