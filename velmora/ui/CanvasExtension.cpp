/*
 * Resolves a component's root canvas through a reference the caller keeps, so repeated calls can
 * skip the search.
 */
#include "velmora/ui/CanvasExtension.h"

#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace velmora {

engine::Ref<engine::Canvas>& CanvasExtension::GetRootCanvas(const engine::Component& component,
                                                            engine::Ref<engine::Canvas>& instance) {
    if (instance && instance->IsRootCanvas()) {
        return instance;
    }
    // The field is overwritten even when nothing is found, so a stale canvas is not kept.
    instance = engine::Canvas::FindNearest(component.GetSceneObject());
    if (instance && !instance->IsRootCanvas()) {
        instance = &instance->GetRootCanvas();
    }
    return instance;
}

} // namespace velmora
