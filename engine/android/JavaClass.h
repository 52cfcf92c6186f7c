#pragma once

#include "engine/android/JavaArg.h"
#include "engine/android/JavaHandle.h"
#include "engine/core/Result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class JavaObject;

/// A handle on a Java class: its static methods and fields, and its constructors. Every call
/// reports a thrown Java exception as an Error that names the call, the exception's class and its
/// message. Any thread (the bridge attaches the calling thread to the VM).
class JavaClass : public JavaHandle {
public:
    /// A null handle; every call on it fails.
    JavaClass() = default;

    /// The class of this binary name, nested classes with '$': "android.os.Build$VERSION".
    /// Starts the bridge if needed; fails when it is unavailable or the class does not exist.
    static Result<JavaClass> Find(std::string_view name);

    /// The binary name ("android.os.Build$VERSION"); empty for a null handle.
    const std::string& GetName() const { return _name; }

    /// A new object from the public constructor that takes these arguments.
    Result<JavaObject> New(JavaArgs args = {}) const;

    /// Calls and drops the result: for void methods, and for ones returning an object (setters
    /// that return their object for chaining). A primitive result needs the typed call.
    Result<void> CallStaticVoid(std::string_view method, JavaArgs args = {}) const;
    Result<bool> CallStaticBool(std::string_view method, JavaArgs args = {}) const;
    Result<int32_t> CallStaticInt(std::string_view method, JavaArgs args = {}) const;
    Result<int64_t> CallStaticLong(std::string_view method, JavaArgs args = {}) const;

    /// Fails when the method returns null.
    Result<std::string> CallStaticString(std::string_view method, JavaArgs args = {}) const;

    /// A null JavaObject when the method returns null.
    Result<JavaObject> CallStaticObject(std::string_view method, JavaArgs args = {}) const;

    Result<bool> GetStaticBool(std::string_view field) const;
    Result<int32_t> GetStaticInt(std::string_view field) const;
    Result<int64_t> GetStaticLong(std::string_view field) const;

    /// Fails when the field holds null.
    Result<std::string> GetStaticString(std::string_view field) const;

    /// A null JavaObject when the field holds null.
    Result<JavaObject> GetStaticObject(std::string_view field) const;

    /// Writes a static int field that is not final.
    Result<void> SetStaticInt(std::string_view field, int32_t value) const;

private:
    friend class JavaObject;

    JavaClass(void* globalReference, std::string name);

    std::string _name;
};

} // namespace engine
