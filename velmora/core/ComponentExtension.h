#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"

#include <concepts>

namespace velmora {

/// Cached and by-interface component lookups, and switching scene objects. Main thread only.
class ComponentExtension {
public:
    /// Fills the caller's unset field with the first T on the component's own object; returns it.
    // Finding none leaves the field unset, so the next call looks again. A cached component that
    // has been destroyed since comes back as it is: a reference that tests as dead.
    template <class T>
    static engine::Ref<T>& GetComponentInstance(
        const engine::Component& component,
        engine::Ref<T>& instance) requires std::derived_from<T, engine::Component> {
        if (instance.IsUnset()) {
            instance = component.GetSceneObject().GetComponent<T>();
        }
        return instance;
    }

    /// The first component implementing T on an active object of the open scenes, or null.
    // In the order the scenes list them; the pointer is good until the end of the frame.
    template <class T>
    static T* FindObjectOfInterface() {
        T* found = nullptr;
        engine::SceneRegistry::Get().ForEachActiveComponent([&found](engine::Component& component) {
            found = dynamic_cast<T*>(&component);
            return found == nullptr;
        });
        return found;
    }

    /// Switches the component's scene object on or off; does nothing for null.
    static void SetActive(engine::Component* component, bool value);

    /// Switches the referenced component's scene object; nothing if it is empty or destroyed.
    template <class T>
    static void SetActive(const engine::Ref<T>& component,
                          bool value) requires std::derived_from<T, engine::Component> {
        SetActive(component.Get(), value);
    }
};

} // namespace velmora
