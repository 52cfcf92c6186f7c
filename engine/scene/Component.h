#pragma once

#include "engine/reactive/Disposable.h"
#include "engine/scene/Object.h"

#include <utility>
#include <vector>

namespace engine {

class SceneObject;
class Component;

void Destroy(Component& component);

/// A piece of behaviour or data on a scene object. The scene calls its lifecycle hooks on the main
/// thread in this order: OnCreate once, OnEnable whenever it becomes active and enabled, OnUpdate
/// every frame while it is, OnPause and OnFocus when the app changes state, OnDisable when it stops
/// being active and enabled, and OnDestroy once, at the end of the frame it was destroyed in.
class Component : public Object {
public:
    SceneObject& GetSceneObject() const { return *_sceneObject; }

    /// The component's own switch; it runs only while enabled and its scene object is active.
    bool IsEnabled() const { return _enabled; }

    void SetEnabled(bool enabled);

    /// Enabled, on an active scene object of a loaded scene, and not waiting to be destroyed.
    bool IsActiveAndEnabled() const;

    /// True once Destroy was called on it or its object; it still exists until the frame ends.
    bool IsBeingDestroyed() const { return _destroyRequested; }

    /// Ends the disposable when this component is destroyed, alone or with its scene object
    /// (subscriptions whose callbacks use the component).
    void TieToLifetime(DisposablePtr disposable) { _tied.push_back(std::move(disposable)); }

protected:
    Component() = default;

    /// Once, after the scene is loaded (for a scene's own components) or at AddComponent (later).
    virtual void OnCreate() {}

    virtual void OnEnable() {}

    virtual void OnUpdate() {}

    /// The app went to the background (true) or came back (false).
    virtual void OnPause(bool paused) { (void)paused; }

    virtual void OnFocus(bool focused) { (void)focused; }

    virtual void OnDisable() {}

    virtual void OnDestroy() {}

private:
    friend class SceneObject;
    friend class SceneRegistry;
    friend void Destroy(Component& component);

    // Runs OnEnable or OnDisable when the effective state changed since the last call.
    void RefreshActive();

    std::vector<DisposablePtr> _tied;
    SceneObject* _sceneObject = nullptr;
    bool _enabled = true;
    bool _created = false;
    bool _running = false; // OnEnable ran and OnDisable has not
    bool _destroyRequested = false;
};

} // namespace engine
