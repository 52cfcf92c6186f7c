/*
 * Runs the life of scenes, objects and components. Load builds a scene with its components
 * dormant, marks it loaded and then creates them; RefreshActive turns changes of the switches into
 * OnEnable and OnDisable. Destroy only sets flags, and EndFrame removes what is flagged, so
 * pointers survive the frame's callbacks. Closing a scene destroys its objects directly, without
 * waiting for EndFrame.
 */
#include "engine/scene/SceneRegistry.h"

#include <algorithm>

namespace engine {

namespace {

constexpr const char* KEPT_SCENE_NAME = "KeptAcrossScenes";

} // namespace

// [Component]

void Component::SetEnabled(bool enabled) {
    _enabled = enabled;
    RefreshActive();
}

bool Component::IsActiveAndEnabled() const {
    // _running already implies created, enabled, active and loaded as of the last refresh; the
    // other two tests cover the time between Destroy and EndFrame, when _running is still true.
    return _running && !_destroyRequested && !_sceneObject->IsBeingDestroyed();
}

void Component::RefreshActive() {
    // _created holds OnEnable back while a scene is being built, even if the builder calls
    // SetEnabled.
    const bool wanted =
        _created && _enabled && _sceneObject->IsActive() && _sceneObject->GetScene().IsLoaded();
    if (wanted && !_running) {
        // Set before the hook, so a component that disables itself inside OnEnable is seen as
        // running and gets its OnDisable.
        _running = true;
        OnEnable();
    } else if (!wanted && _running) {
        _running = false;
        OnDisable();
    }
}

// [SceneObject]

SceneObject::SceneObject(Scene& scene, std::string name)
    : _scene(&scene) {
    Name = std::move(name);
}

SceneObject::~SceneObject() = default;

void SceneObject::Attach(std::unique_ptr<Component> component) {
    component->_sceneObject = this;
    // The reference stays good after the move, as only the owning pointer changes hands.
    Component& attached = *component;
    _components.push_back(std::move(component));
    // In a scene still being built the component is only stored; Load creates it later.
    if (_scene->IsLoaded()) {
        RunCreate(attached);
    }
}

void SceneObject::RunCreate(Component& component) {
    component._created = true;
    component.OnCreate();
    // After OnCreate, so a component that disables itself there never gets an OnEnable for it.
    component.RefreshActive();
}

void SceneObject::RefreshComponents() {
    // By index with the size read anew, because a hook may add components and reallocate the
    // vector.
    for (size_t i = 0; i < _components.size(); ++i) {
        _components[i]->RefreshActive();
    }
}

void SceneObject::SetActive(bool active) {
    if (_active != active) {
        _active = active;
        RefreshComponents();
    }
}

void SceneObject::KeepAcrossScenes() {
    Scene& kept = SceneRegistry::Get().KeptScene();
    if (_scene == &kept) {
        return;
    }
    auto& objects = _scene->_objects;
    const auto it = std::find_if(objects.begin(), objects.end(),
                                 [this](const auto& object) { return object.get() == this; });
    // Ownership is taken out first; erasing a filled slot would destroy this object in the middle
    // of its own method. No hooks run on the move.
    std::unique_ptr<SceneObject> self = std::move(*it);
    objects.erase(it);
    _scene = &kept;
    kept._objects.push_back(std::move(self));
}

void SceneObject::TieToLifetime(DisposablePtr disposable) {
    _tiedDisposables.push_back(std::move(disposable));
}

void SceneObject::DestroyComponentNow(Component& component) {
    if (component._running) {
        // Cleared before the hook, so a SetEnabled(false) inside OnDisable doesn't run it a second
        // time.
        component._running = false;
        component.OnDisable();
    }
    // A component whose OnCreate never ran gets no OnDestroy either.
    if (component._created) {
        component.OnDestroy();
    }
    // Ended while the component still exists, so that subscriptions tied to it are gone before its
    // memory is. The erase below frees it, and the reference is dead from then on.
    for (const DisposablePtr& disposable : component._tied) {
        disposable->Dispose();
    }
    std::erase_if(_components, [&component](const auto& c) { return c.get() == &component; });
}

void SceneObject::DestroyAllComponentsNow() {
    // Last added first, so a component outlives those that were added after it (and may use it).
    while (!_components.empty()) {
        // The loop ends because each call erases the component it is given.
        DestroyComponentNow(*_components.back());
    }
    for (const DisposablePtr& disposable : _tiedDisposables) {
        disposable->Dispose();
    }
    _tiedDisposables.clear();
}

// [Scene]

SceneObject& Scene::CreateObject(std::string name) {
    _objects.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
    return *_objects.back();
}

// [SceneRegistry]

SceneRegistry& SceneRegistry::Get() {
    static SceneRegistry registry;
    return registry;
}

void SceneRegistry::Register(std::string name, SceneBuilder builder) {
    for (Registered& registered : _builders) {
        if (registered.Name == name) {
            // Registering a name again replaces its builder and keeps its place in the list.
            registered.Build = std::move(builder);
            return;
        }
    }
    _builders.push_back({std::move(name), std::move(builder)});
}

std::vector<std::string> SceneRegistry::GetRegisteredNames() const {
    std::vector<std::string> names;
    for (const Registered& registered : _builders) {
        names.push_back(registered.Name);
    }
    return names;
}

Result<void> SceneRegistry::Load(std::string_view name) {
    const auto it = std::find_if(_builders.begin(), _builders.end(),
                                 [name](const Registered& r) { return r.Name == name; });
    // Checked before anything closes, so an unknown name leaves the open scenes as they were.
    if (it == _builders.end()) {
        return Error("no scene is named '{}'", name);
    }
    while (!_open.empty()) {
        // The scene stays in _open while it closes, so its hooks can still find it there. The kept
        // scene is not touched.
        CloseScene(*_open.back());
        _open.pop_back();
    }
    // Only the kept scene can be left here: its pending destructions finish before the new scene
    // is built.
    EndFrame();
    _open.push_back(std::make_unique<Scene>(std::string(name)));
    Scene& scene = *_open.back();
    // The scene is listed but not yet loaded, so AddComponent runs no hooks during the build.
    it->Build(scene);
    // Every object exists before the first OnCreate runs, so a component may look others up.
    // Taken before any runs: OnCreate may move its object to the kept scene or add components
    // (which, the scene being loaded by then, are created as they are added).
    std::vector<std::pair<SceneObject*, Component*>> built;
    for (const auto& object : scene._objects) {
        for (const auto& component : object->_components) {
            built.emplace_back(object.get(), component.get());
        }
    }
    scene._loaded = true;
    for (auto [object, component] : built) {
        // The pointers hold even if an earlier OnCreate called Destroy, which only sets a flag.
        object->RunCreate(*component);
    }
    // Removes what the OnCreate hooks destroyed before the caller sees the scene.
    EndFrame();
    return Ok();
}

Scene& SceneRegistry::OpenEmpty(std::string name) {
    _open.push_back(std::make_unique<Scene>(std::move(name)));
    // Loaded from the start, so components are created as they are added. Scenes already open stay
    // open.
    _open.back()->_loaded = true;
    return *_open.back();
}

SceneInfo SceneRegistry::GetSceneByName(std::string_view name) const {
    for (Scene* scene : GetOpenScenes()) {
        if (scene->GetName() == name) {
            return {scene};
        }
    }
    return {};
}

std::vector<Scene*> SceneRegistry::GetOpenScenes() const {
    std::vector<Scene*> scenes;
    for (const auto& scene : _open) {
        scenes.push_back(scene.get());
    }
    // The kept scene comes last, so lookups and updates reach the others first. The list is a copy
    // and doesn't change when a callback opens a scene.
    if (_kept) {
        scenes.push_back(_kept.get());
    }
    return scenes;
}

Scene& SceneRegistry::KeptScene() {
    if (!_kept) {
        _kept = std::make_unique<Scene>(KEPT_SCENE_NAME);
        // Made on first use and loaded at once, so components of objects moved here keep running.
        _kept->_loaded = true;
    }
    return *_kept;
}

void SceneRegistry::CloseScene(Scene& scene) {
    // Cleared first, so the refresh below finds no component wanted: all of the scene's running
    // components get OnDisable before the first OnDestroy.
    scene._loaded = false;
    for (auto& object : scene._objects) {
        object->RefreshComponents();
    }
    // Objects go in reverse order of creation, each with its components.
    while (!scene._objects.empty()) {
        scene._objects.back()->DestroyAllComponentsNow();
        scene._objects.pop_back();
    }
}

void SceneRegistry::CloseAll() {
    while (!_open.empty()) {
        CloseScene(*_open.back());
        _open.pop_back();
    }
    if (_kept) {
        CloseScene(*_kept);
        _kept.reset();
    }
    // Flagged objects and components went with their scenes, so nothing is left for EndFrame to
    // do.
    _destroyPending = false;
}

template <class Visit>
void SceneRegistry::ForEachComponent(Visit visit) {
    // Indices, not iterators: a visited component may add objects or components.
    for (Scene* scene : GetOpenScenes()) {
        // Counts are fixed before the visits: an object added to this scene, or a component added
        // to the object being visited, waits for the next pass.
        const size_t objectCount = scene->_objects.size();
        for (size_t o = 0; o < objectCount; ++o) {
            SceneObject& object = *scene->_objects[o];
            const size_t componentCount = object._components.size();
            for (size_t c = 0; c < componentCount; ++c) {
                visit(*object._components[c]);
            }
        }
    }
}

void SceneRegistry::Update() {
    ForEachComponent([](Component& component) {
        // Tested just before the call, so a component that an earlier one disabled or destroyed
        // this frame is skipped.
        if (component.IsActiveAndEnabled()) {
            component.OnUpdate();
        }
    });
}

void SceneRegistry::BroadcastPause(bool paused) {
    ForEachComponent([paused](Component& component) {
        if (component.IsActiveAndEnabled()) {
            component.OnPause(paused);
        }
    });
}

void SceneRegistry::BroadcastFocus(bool focused) {
    ForEachComponent([focused](Component& component) {
        if (component.IsActiveAndEnabled()) {
            component.OnFocus(focused);
        }
    });
}

void SceneRegistry::ForEachActiveComponent(const std::function<bool(Component&)>& visit) const {
    for (Scene* scene : GetOpenScenes()) {
        for (const auto& object : scene->_objects) {
            // Looks at the object's switch but not the component's own, so disabled components are
            // visited too. The walk holds iterators, so the visitor must not add objects or
            // components to what is being walked.
            if (!object->IsActive() || object->IsBeingDestroyed()) {
                continue;
            }
            for (const auto& component : object->_components) {
                if (!component->IsBeingDestroyed() && !visit(*component)) {
                    // A false from the visitor ends the whole walk, not just this object.
                    return;
                }
            }
        }
    }
}

void SceneRegistry::EndFrame() {
    // OnDestroy may destroy more: repeat until a pass finds nothing new.
    while (_destroyPending) {
        // Cleared before the pass, so a Destroy called from a hook during it sets the flag again
        // and brings another pass.
        _destroyPending = false;
        for (Scene* scene : GetOpenScenes()) {
            auto& objects = scene->_objects;
            for (size_t o = 0; o < objects.size();) {
                SceneObject& object = *objects[o];
                if (object._destroyRequested) {
                    object.DestroyAllComponentsNow();
                    // The index stays put, as the next object slides into this slot.
                    objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(o));
                    continue;
                }
                for (size_t c = 0; c < object._components.size();) {
                    Component& component = *object._components[c];
                    if (component._destroyRequested) {
                        object.DestroyComponentNow(component);
                    } else {
                        ++c;
                    }
                }
                ++o;
            }
        }
    }
}

void Destroy(SceneObject& object) {
    // From here IsActiveAndEnabled is false for the object's components, but memory and hooks wait
    // for EndFrame. A second call changes nothing.
    object._destroyRequested = true;
    SceneRegistry::Get()._destroyPending = true;
}

void Destroy(Component& component) {
    component._destroyRequested = true;
    SceneRegistry::Get()._destroyPending = true;
}

} // namespace engine
