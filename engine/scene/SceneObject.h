#pragma once

#include "engine/reactive/Disposable.h"
#include "engine/scene/Component.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Scene;
class SceneObject;

void Destroy(SceneObject& object);

/// A named object in a scene that carries components. Owned by its scene; refer to it with
/// Ref<SceneObject> across frames. Main thread only.
class SceneObject final : public Object {
public:
    explicit SceneObject(Scene& scene, std::string name);
    ~SceneObject() override;

    /// Adds a component made from the arguments. In a loaded scene its OnCreate (and OnEnable, when
    /// active) run before this returns; while a scene is being built they run when it has loaded.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& added = *component;
        Attach(std::move(component));
        return added;
    }

    /// The first component of type T (or derived from it), or null.
    template <class T>
    T* GetComponent() const {
        for (const auto& component : _components) {
            if (auto* typed = dynamic_cast<T*>(component.get())) {
                return typed;
            }
        }
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& GetComponents() const { return _components; }

    Scene& GetScene() const { return *_scene; }

    bool IsActive() const { return _active; }

    /// Switches the object on or off; its components are enabled or disabled accordingly.
    void SetActive(bool active);

    /// Keeps the object (and its components) alive when another scene is loaded.
    void KeepAcrossScenes();

    bool IsBeingDestroyed() const { return _destroyRequested; }

    /// Ends the disposable when this object is destroyed (subscriptions tied to their owner).
    void TieToLifetime(DisposablePtr disposable);

private:
    friend class SceneRegistry;
    friend class Scene;
    friend void Destroy(SceneObject& object);

    void Attach(std::unique_ptr<Component> component);
    void RunCreate(Component& component);
    void RefreshComponents();
    void DestroyComponentNow(Component& component);
    void DestroyAllComponentsNow();

    Scene* _scene;
    std::vector<std::unique_ptr<Component>> _components;
    std::vector<DisposablePtr> _tiedDisposables;
    bool _active = true;
    bool _destroyRequested = false;
};

} // namespace engine
