/*
 * Forwards to the engine's Destroy; the engine:: qualifier prevents a self-call.
 */
#include "velmora/core/SceneObjectExtension.h"

#include "engine/scene/SceneRegistry.h"

namespace velmora {

void SceneObjectExtension::Destroy(engine::SceneObject& object) {
    engine::Destroy(object);
}

} // namespace velmora
