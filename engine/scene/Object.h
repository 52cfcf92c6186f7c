#pragma once

#include "engine/core/Assert.h"

#include <cstdint>
#include <string>

namespace engine {

/// Identifies an Object across its life: a one-based slot index and the slot's generation when
/// the object was made. The default (index 0) is null; a destroyed object's id is stale forever.
struct ObjectId {
    uint32_t Index = 0;
    uint32_t Generation = 0;

    bool IsNull() const { return Index == 0; }

    friend bool operator==(ObjectId, ObjectId) = default;
};

/// Base of everything the scene model owns and refers to: scene objects, components, assets.
/// Made and destroyed on the main thread; IsAlive(id) may be asked from any thread.
class Object {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectId GetId() const { return _id; }

    /// True while the object with this id exists. Lock-free and safe on any thread.
    static bool IsAlive(ObjectId id);

    /// How many objects exist now (leak checks).
    static int CountAlive();

    std::string Name;

protected:
    Object();

private:
    ObjectId _id;
};

/// A non-owning reference to an Object that knows when its target is gone. A reference to a
/// destroyed object behaves like a null one: it tests false, Get returns null and it compares equal
/// to an empty reference. It never dangles.
template <class T>
class Ref {
public:
    Ref() = default;

    Ref(std::nullptr_t) {}

    Ref(T* object)
        : _object(object)
        , _id(object != nullptr ? object->GetId() : ObjectId{}) {}

    Ref(T& object)
        : Ref(&object) {}

    /// True while the target exists.
    bool IsAlive() const { return _object != nullptr && Object::IsAlive(_id); }

    /// True when never set, or set to null: unlike a dead reference, it was not filled.
    bool IsUnset() const { return _object == nullptr; }

    explicit operator bool() const { return IsAlive(); }

    /// The target, or null when it has been destroyed.
    T* Get() const { return IsAlive() ? _object : nullptr; }

    T* operator->() const {
        Expect(IsAlive(), "dereferencing a reference to a destroyed or missing object");
        return _object;
    }

    T& operator*() const { return *operator->(); }

    /// Equality as the scene model defines it: destroyed objects equal null and each other.
    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }

    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

private:
    T* _object = nullptr;
    ObjectId _id;
};

} // namespace engine
