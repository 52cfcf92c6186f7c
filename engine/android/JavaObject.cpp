#include "engine/android/JavaObject.h"

#include "engine/android/JavaBackend.h"

#include <utility>

namespace engine {

namespace {

using java_backend::Kind;
using java_backend::Reference;
using java_backend::Value;

Error NullObject(std::string_view method) {
    return Error("Java bridge: call of {} on Java null (a null, released or moved-from handle)",
                 method);
}

template <class T>
Result<T> As(Result<Value> value) {
    if (!value) {
        return value.Error();
    }
    return std::get<T>(*value);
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
    if (IsNull()) {
        return NullObject(method);
    }
    Result<Value> called = java_backend::Call(GetReference(), false, method, args, Kind::Void);
    if (!called) {
        return called.Error();
    }
    return Ok();
}

Result<bool> JavaObject::CallBool(std::string_view method, JavaArgs args) const {
    if (IsNull()) {
        return NullObject(method);
    }
    return As<bool>(java_backend::Call(GetReference(), false, method, args, Kind::Bool));
}

Result<int32_t> JavaObject::CallInt(std::string_view method, JavaArgs args) const {
    if (IsNull()) {
        return NullObject(method);
    }
    return As<int32_t>(java_backend::Call(GetReference(), false, method, args, Kind::Int));
}

Result<int64_t> JavaObject::CallLong(std::string_view method, JavaArgs args) const {
    if (IsNull()) {
        return NullObject(method);
    }
    return As<int64_t>(java_backend::Call(GetReference(), false, method, args, Kind::Long));
}

Result<std::string> JavaObject::CallString(std::string_view method, JavaArgs args) const {
    if (IsNull()) {
        return NullObject(method);
    }
    return As<std::string>(java_backend::Call(GetReference(), false, method, args, Kind::String));
}

Result<JavaObject> JavaObject::CallObject(std::string_view method, JavaArgs args) const {
    if (IsNull()) {
        return NullObject(method);
    }
    Result<Reference> called =
        As<Reference>(java_backend::Call(GetReference(), false, method, args, Kind::Object));
    if (!called) {
        return called.Error();
    }
    return JavaObject(*called);
}

Result<JavaObject> JavaObject::CallStaticObject(std::string_view method, JavaArgs args) const {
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
