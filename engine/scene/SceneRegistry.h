#pragma once

#include "engine/core/Result.h"
#include "engine/scene/Scene.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Builds a scene's objects and components in code (there is no editor).
using SceneBuilder = std::function<void(Scene&)>;

/// What the registry knows of a scene by name: whether it is open and loaded.
struct SceneInfo {
    Scene* Open = nullptr; // null when no open scene has the name

    bool IsValid() const { return Open != nullptr; }

    bool IsLoaded() const { return Open != nullptr && Open->IsLoaded(); }
};

/// The process's scenes: the builders registered by name, the scenes now open, and the frame work
/// that runs over them (per-frame updates, app-state broadcasts, deferred destruction). Main thread
/// only.
class SceneRegistry {
public:
    static SceneRegistry& Get();

    /// Registers (or replaces) the builder of a scene.
    void Register(std::string name, SceneBuilder builder);

    /// Names of the registered scenes, in registration order.
    std::vector<std::string> GetRegisteredNames() const;

    /// Closes every open scene (objects kept across scenes stay) and builds and loads the named
    /// one. Its components are created in the order they were added, after all of them exist.
    Result<void> Load(std::string_view name);

    /// Opens an empty loaded scene beside the others (tests and tools build into it directly).
    Scene& OpenEmpty(std::string name);

    /// The open scene of that name, if any; a name no open scene has gives an invalid info.
    SceneInfo GetSceneByName(std::string_view name) const;

    /// The open scenes in the order they were opened, the scene of kept objects last.
    std::vector<Scene*> GetOpenScenes() const;

    /// Destroys every scene and object now, kept ones included (shutdown and tests).
    void CloseAll();

    /// Runs OnUpdate of every active and enabled component, in scene and creation order.
    void Update();

    void BroadcastPause(bool paused);

    void BroadcastFocus(bool focused);

    /// Destroys what Destroy was called on during the frame (and whatever their OnDestroy asks to
    /// destroy in turn).
    void EndFrame();

    /// The first component of type T on an active object of an open scene, or null.
    template <class T>
    T* FindFirstObjectOfType() const {
        T* found = nullptr;
        ForEachActiveComponent([&found](Component& component) {
            found = dynamic_cast<T*>(&component);
            return found == nullptr;
        });
        return found;
    }

    /// Calls visit(component) for each component on an active object of an open scene, in order,
    /// while it returns true.
    void ForEachActiveComponent(const std::function<bool(Component&)>& visit) const;

private:
    friend class SceneObject;
    friend void Destroy(SceneObject& object);
    friend void Destroy(Component& component);

    template <class Visit>
    void ForEachComponent(Visit visit);

    Scene& KeptScene();

    void CloseScene(Scene& scene);

    struct Registered {
        std::string Name;
        SceneBuilder Build;
    };

    std::vector<Registered> _builders;
    std::vector<std::unique_ptr<Scene>> _open;
    std::unique_ptr<Scene> _kept;
    bool _destroyPending = false;
};

/// Destroys the object and its components at the end of the current frame. Until then it still
/// exists (and IsBeingDestroyed is true); afterwards every reference to it tests as null.
void Destroy(SceneObject& object);

/// Destroys only the component (not its scene object) at the end of the current frame.
void Destroy(Component& component);

} // namespace engine
