/*
 * Looks Java classes up by name and runs constructors, static calls and static field access on
 * them through the Java backend. Find starts the bridge and wraps the class reference and name in
 * a handle; the other methods refuse a null handle, then pass that reference on. Method calls go
 * through java_call::Call, which picks the backend kind from the result type; field access goes to
 * the backend directly, with As unpacking what is read. Object results arrive as raw references
 * and are wrapped at once, so that a handle owns them.
 */
#include "engine/android/JavaClass.h"

#include "engine/android/JavaBackend.h"
#include "engine/android/JavaBridge.h"
#include "engine/android/JavaCall.h"
#include "engine/android/JavaObject.h"

#include <utility>

namespace engine {

namespace {

using java_backend::Kind;
using java_backend::Reference;
using java_call::As;

// Has the signature of java_call::Call's onNull parameter, so the static calls can pass it in. A
// null handle asked for the field SDK_INT gives "Java bridge: SDK_INT on a null or released class
// handle".
Error NullClass(std::string_view what) {
    return Error("Java bridge: {} on a null or released class handle", what);
}

} // namespace

JavaClass::JavaClass(void* globalReference, std::string name)
    : JavaHandle(globalReference)
    , _name(std::move(name)) {}

Result<JavaClass> JavaClass::Find(std::string_view name) {
    if (Result<void> started = JavaBridge::Start(); !started) {
        return started.Error();
    }
    Result<java_backend::ClassRef> found = java_backend::FindClass(name);
    if (!found) {
        return found.Error();
    }
    // The handle takes over the global reference, so found->Class must not be released or wrapped
    // a second time.
    return JavaClass(found->Class, std::move(found->Name));
}

Result<JavaObject> JavaClass::New(JavaArgs args) const {
    if (IsNull()) {
        return NullClass("new");
    }
    // _name travels with the reference because the backend builds its error messages from it.
    Result<Reference> made = java_backend::NewObject({GetReference(), _name}, args);
    if (!made) {
        return made.Error();
    }
    return JavaObject(*made);
}

Result<void> JavaClass::CallStaticVoid(std::string_view method, JavaArgs args) const {
    return java_call::Call<void>(*this, true, method, args, NullClass);
}

Result<bool> JavaClass::CallStaticBool(std::string_view method, JavaArgs args) const {
    return java_call::Call<bool>(*this, true, method, args, NullClass);
}

Result<int32_t> JavaClass::CallStaticInt(std::string_view method, JavaArgs args) const {
    return java_call::Call<int32_t>(*this, true, method, args, NullClass);
}

Result<int64_t> JavaClass::CallStaticLong(std::string_view method, JavaArgs args) const {
    return java_call::Call<int64_t>(*this, true, method, args, NullClass);
}

Result<std::string> JavaClass::CallStaticString(std::string_view method, JavaArgs args) const {
    return java_call::Call<std::string>(*this, true, method, args, NullClass);
}

Result<JavaObject> JavaClass::CallStaticObject(std::string_view method, JavaArgs args) const {
    Result<Reference> called = java_call::Call<Reference>(*this, true, method, args, NullClass);
    if (!called) {
        return called.Error();
    }
    return JavaObject(*called);
}

Result<bool> JavaClass::GetStaticBool(std::string_view field) const {
    if (IsNull()) {
        return NullClass(field);
    }
    // The kind and the type given to As must agree: As uses std::get, which throws when the
    // variant holds another alternative.
    return As<bool>(java_backend::GetStaticField({GetReference(), _name}, field, Kind::Bool));
}

Result<int32_t> JavaClass::GetStaticInt(std::string_view field) const {
    if (IsNull()) {
        return NullClass(field);
    }
    return As<int32_t>(java_backend::GetStaticField({GetReference(), _name}, field, Kind::Int));
}

Result<int64_t> JavaClass::GetStaticLong(std::string_view field) const {
    if (IsNull()) {
        return NullClass(field);
    }
    return As<int64_t>(java_backend::GetStaticField({GetReference(), _name}, field, Kind::Long));
}

Result<std::string> JavaClass::GetStaticString(std::string_view field) const {
    if (IsNull()) {
        return NullClass(field);
    }
    return As<std::string>(
        java_backend::GetStaticField({GetReference(), _name}, field, Kind::String));
}

Result<JavaObject> JavaClass::GetStaticObject(std::string_view field) const {
    if (IsNull()) {
        return NullClass(field);
    }
    Result<Reference> read =
        As<Reference>(java_backend::GetStaticField({GetReference(), _name}, field, Kind::Object));
    if (!read) {
        return read.Error();
    }
    return JavaObject(*read);
}

Result<void> JavaClass::SetStaticInt(std::string_view field, int32_t value) const {
    if (IsNull()) {
        return NullClass(field);
    }
    return java_backend::SetStaticInt({GetReference(), _name}, field, value);
}

} // namespace engine
