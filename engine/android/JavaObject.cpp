/*
 * Creates Java objects and calls their instance methods, and the static methods of their class,
 * through a handle that owns the reference. Instance calls hand NullObject to java_call::Call, so
 * a null handle fails before the backend is reached. New and the static calls go by way of a
 * JavaClass, looked up by name or taken from the object.
 */
#include "engine/android/JavaObject.h"

#include "engine/android/JavaBackend.h"
#include "engine/android/JavaCall.h"

#include <utility>

namespace engine {

namespace {

using java_backend::Reference;

Error NullObject(std::string_view method) {
    return Error("Java bridge: call of {} on Java null (a null, released or moved-from handle)",
                 method);
}

} // namespace

Result<JavaObject> JavaObject::New(std::string_view className, JavaArgs args) {
    Result<JavaClass> javaClass = JavaClass::Find(className);
    if (!javaClass) {
        return javaClass.Error();
    }
    return javaClass->New(args);
}

Result<JavaClass> JavaObject::GetClass() const {
    if (IsNull()) {
        return NullObject("getClass");
    }
    Result<java_backend::ClassRef> found = java_backend::GetObjectClass(GetReference());
    if (!found) {
        return found.Error();
    }
    return JavaClass(found->Class, std::move(found->Name));
}

Result<void> JavaObject::CallVoid(std::string_view method, JavaArgs args) const {
    return java_call::Call<void>(*this, false, method, args, NullObject);
}

Result<bool> JavaObject::CallBool(std::string_view method, JavaArgs args) const {
    return java_call::Call<bool>(*this, false, method, args, NullObject);
}

Result<int32_t> JavaObject::CallInt(std::string_view method, JavaArgs args) const {
    return java_call::Call<int32_t>(*this, false, method, args, NullObject);
}

Result<int64_t> JavaObject::CallLong(std::string_view method, JavaArgs args) const {
    return java_call::Call<int64_t>(*this, false, method, args, NullObject);
}

Result<std::string> JavaObject::CallString(std::string_view method, JavaArgs args) const {
    return java_call::Call<std::string>(*this, false, method, args, NullObject);
}

Result<JavaObject> JavaObject::CallObject(std::string_view method, JavaArgs args) const {
    Result<Reference> called = java_call::Call<Reference>(*this, false, method, args, NullObject);
    if (!called) {
        return called.Error();
    }
    // Java null arrives as a null Reference and gives a null JavaObject, which counts as success;
    // a later call on that handle is what fails.
    return JavaObject(*called);
}

Result<JavaObject> JavaObject::CallStaticObject(std::string_view method, JavaArgs args) const {
    // Takes a new global reference to the class on each call, which the local handle gives back on
    // return. A null object fails inside GetClass, so the error names getClass and not the method
    // asked for.
    Result<JavaClass> javaClass = GetClass();
    if (!javaClass) {
        return javaClass.Error();
    }
    return javaClass->CallStaticObject(method, args);
}

Result<void> JavaObject::CallStaticVoid(std::string_view method, JavaArgs args) const {
    Result<JavaClass> javaClass = GetClass();
    if (!javaClass) {
        return javaClass.Error();
    }
    return javaClass->CallStaticVoid(method, args);
}

} // namespace engine
