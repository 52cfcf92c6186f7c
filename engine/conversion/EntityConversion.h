#pragma once

#include "engine/ecs/Entity.h"
#include "engine/scene/Object.h"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace engine {

class AuthoringComponent;
class Scene;
class SceneObject;
class World;

/// Turns authoring objects (scene objects with authoring components) into entities of a world,
/// and remembers which entity each object became.
///
/// Each conversion takes its objects through two phases. Declaration: authoring components name
/// the objects they need as templates; a declared object is converted too, even when it carries
/// no authoring component. Conversion: every object becomes one entity (a template entity, with
/// TemplateMark, when declared as a template; disabled, with DisabledMark, when the object is
/// inactive), then its authoring components add their data in order. An object carrying two
/// authoring components of the same type converts the first and logs an error for the second.
/// Main thread.
class EntityConversion {
public:
    explicit EntityConversion(World& world);

    /// Converts the objects of a scene, in the scene's order.
    void ConvertScene(const Scene& scene);

    /// Converts the given objects (objects converted earlier are skipped).
    void Convert(std::span<SceneObject* const> objects);

    /// Phase one only: the object must be converted as a template entity.
    void DeclareTemplate(const Ref<SceneObject>& object);

    /// Phase one only: the object is referenced by entity; it becomes a template entity unless it
    /// is converted as an ordinary object of the same conversion (a live scene object stays live).
    void DeclareReferencedObject(const Ref<SceneObject>& object);

    /// The entity made from the object; null for a missing object or one never converted.
    Entity GetEntity(const Ref<SceneObject>& object) const;

    Entity GetEntity(const SceneObject& object) const;

    World& GetWorld() const { return *_world; }

    /// How many objects have been converted so far.
    int GetConvertedCount() const { return static_cast<int>(_entities.size()); }

private:
    enum class Declared : uint8_t {
        No,
        Referenced,
        Template,
    };

    struct Pending {
        SceneObject* Object;
        Declared As;
        bool Ordinary; // one of the objects being converted, not only declared
        std::vector<const AuthoringComponent*> Authorings;
    };

    static uint64_t KeyOf(ObjectId id) {
        return (static_cast<uint64_t>(id.Generation) << 32) | id.Index;
    }

    void Declare(const Ref<SceneObject>& object, Declared as);

    World* _world;
    std::unordered_map<uint64_t, Entity> _entities;
    std::vector<Pending>* _pending = nullptr; // during phase one
};

} // namespace engine
