/*
 * Switches the whole scene object that owns the component, not the component alone.
 */
#include "velmora/core/ComponentExtension.h"

namespace velmora {

void ComponentExtension::SetActive(engine::Component* component, bool value) {
    if (component == nullptr) {
        return;
    }
    component->GetSceneObject().SetActive(value);
}

} // namespace velmora
