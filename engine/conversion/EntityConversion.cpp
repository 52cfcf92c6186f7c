/*
 * Turns scene objects into entities in one pass over a growing list of pending objects. Convert
 * gathers the objects that carry authoring components and lets them declare others, which Declare
 * appends to the same list. It then creates all the entities with their marks, and only after that
 * lets the components add their data. The map from object to entity outlives a single call, so a
 * later conversion skips what is already converted and can still look it up.
 */
#include "engine/conversion/EntityConversion.h"

#include "engine/conversion/AuthoringComponent.h"
#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/ecs/EntityMarks.h"
#include "engine/ecs/World.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace engine {

namespace {

std::string ReadableName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence the free as deleter. A name it cannot
    // demangle is returned raw.
    const std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// The object's authoring components in order, each type once; repeats are reported.
std::vector<const AuthoringComponent*> AuthoringsOf(const SceneObject& object) {
    std::vector<const AuthoringComponent*> authorings;
    std::vector<std::type_index> seen;
    for (const auto& component : object.GetComponents()) {
        const auto* authoring = dynamic_cast<const AuthoringComponent*>(component.get());
        if (authoring == nullptr) {
            continue;
        }
        // Taken from the dereferenced object, so this is the concrete component type and not the
        // base class.
        const std::type_index type(typeid(*authoring));
        if (std::find(seen.begin(), seen.end(), type) != seen.end()) {
            LogError("Conversion", "object '{}' carries a second {}; only the first is converted",
                     object.Name, ReadableName(typeid(*authoring)));
            continue;
        }
        seen.push_back(type);
        authorings.push_back(authoring);
    }
    return authorings;
}

// Answers without building a list or logging, so objects that Convert goes on to skip report no
// repeated components.
bool HasAuthoring(const SceneObject& object) {
    for (const auto& component : object.GetComponents()) {
        if (dynamic_cast<const AuthoringComponent*>(component.get()) != nullptr) {
            return true;
        }
    }
    return false;
}

} // namespace

EntityConversion::EntityConversion(World& world)
    : _world(&world) {}

void EntityConversion::ConvertScene(const Scene& scene) {
    std::vector<SceneObject*> objects;
    for (const auto& object : scene.GetObjects()) {
        objects.push_back(object.get());
    }
    Convert(objects);
}

void EntityConversion::Convert(std::span<SceneObject* const> objects) {
    _world->ExpectStructuralChangeAllowed();
    std::vector<Pending> pending;
    // Null entries and objects converted by an earlier call are passed over. The rest start as
    // ordinary, meaning they were asked for directly and not merely declared.
    for (SceneObject* object : objects) {
        if (object != nullptr && HasAuthoring(*object)
            && !_entities.contains(KeyOf(object->GetId()))) {
            pending.push_back({object, Declared::No, true, AuthoringsOf(*object)});
        }
    }

    // Phase one; declared objects join the list and may declare more in turn.
    _pending = &pending;
    // The size is read afresh each round, so objects appended by a declaration get their turn too.
    // Declare does not append an object already listed, so two objects that declare each other
    // still let the loop end.
    for (size_t i = 0; i < pending.size(); ++i) {
        // By index and copied: declarations append to the list.
        const std::vector<const AuthoringComponent*> authorings = pending[i].Authorings;
        for (const AuthoringComponent* authoring : authorings) {
            authoring->DeclareTemplates(*this);
        }
    }
    // From here on a declaration trips the check in Declare, as the set of entities is now fixed.
    _pending = nullptr;

    for (const Pending& entry : pending) {
        // An explicit template declaration wins even for an ordinary object. A mere reference
        // makes a template only of an object that was not passed in: one both passed in and
        // referenced stays a normal entity.
        const bool isTemplate =
            entry.As == Declared::Template || (entry.As == Declared::Referenced && !entry.Ordinary);
        const Entity entity = _world->CreateEntity();
        if (isTemplate) {
            _world->AddComponent<TemplateMark>(entity);
        }
        // Independent of the template mark, so an inactive template carries both.
        if (!entry.Object->IsActive()) {
            _world->AddComponent<DisabledMark>(entity);
        }
        _entities.emplace(KeyOf(entry.Object->GetId()), entity);
    }

    // Phase two: every entity exists, so lookups work whatever the order.
    for (const Pending& entry : pending) {
        const Entity entity = GetEntity(*entry.Object);
        for (const AuthoringComponent* authoring : entry.Authorings) {
            authoring->Convert(entity, *this);
        }
    }
}

void EntityConversion::Declare(const Ref<SceneObject>& object, Declared as) {
    Expect(_pending != nullptr, "objects are declared only while templates are being declared");
    SceneObject* target = object.Get();
    // An object with an entity from an earlier conversion keeps it as it is; declaring it now does
    // not turn it into a template.
    if (target == nullptr || _entities.contains(KeyOf(target->GetId()))) {
        return;
    }
    for (Pending& entry : *_pending) {
        if (entry.Object == target) {
            // The higher declaration is kept, so the order in which components declare the same
            // object does not matter.
            if (as > entry.As) {
                entry.As = as;
            }
            return;
        }
    }
    // Not an authoring object of this conversion yet: converted for the declaration, with its
    // own authoring components, which may declare more.
    _pending->push_back({target, as, false, AuthoringsOf(*target)});
}

void EntityConversion::DeclareTemplate(const Ref<SceneObject>& object) {
    Declare(object, Declared::Template);
}

void EntityConversion::DeclareReferencedObject(const Ref<SceneObject>& object) {
    Declare(object, Declared::Referenced);
}

// A null reference gives a default Entity, the same answer as for an object that was not
// converted.
Entity EntityConversion::GetEntity(const Ref<SceneObject>& object) const {
    const SceneObject* target = object.Get();
    return target != nullptr ? GetEntity(*target) : Entity{};
}

// During phase one this finds only objects from earlier conversions, because the map is filled
// once all declarations are in.
Entity EntityConversion::GetEntity(const SceneObject& object) const {
    const auto found = _entities.find(KeyOf(object.GetId()));
    return found != _entities.end() ? found->second : Entity{};
}

} // namespace engine
