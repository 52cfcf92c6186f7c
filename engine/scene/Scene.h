#pragma once

#include "engine/scene/SceneObject.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

/// A set of scene objects loaded and unloaded together. Owned by the SceneRegistry.
class Scene {
public:
    explicit Scene(std::string name)
        : _name(std::move(name)) {}

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& GetName() const { return _name; }

    /// True once built and until unloaded: the components of a loaded scene run.
    bool IsLoaded() const { return _loaded; }

    /// Makes an empty, active scene object in this scene.
    SceneObject& CreateObject(std::string name);

    const std::vector<std::unique_ptr<SceneObject>>& GetObjects() const { return _objects; }

private:
    friend class SceneRegistry;
    friend class SceneObject;

    std::string _name;
    std::vector<std::unique_ptr<SceneObject>> _objects;
    bool _loaded = false;
};

} // namespace engine
