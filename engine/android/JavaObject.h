#pragma once

#include "engine/android/JavaArg.h"
#include "engine/android/JavaClass.h"
#include "engine/android/JavaHandle.h"
#include "engine/core/Result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

/// A handle on a Java object (or Java null): its public instance methods, and the static methods
/// of its run-time class. Every call reports a thrown Java exception as an Error that names the
/// call, the exception's class and its message. Any thread.
class JavaObject : public JavaHandle {
public:
    /// Java null.
    JavaObject() = default;

    /// new className(args...): JavaClass::Find, then New.
    static Result<JavaObject> New(std::string_view className, JavaArgs args = {});

    /// The object's run-time class.
    Result<JavaClass> GetClass() const;

    /// Calls and drops the result: for void methods, and for ones returning an object (setters
    /// that return their object for chaining). A primitive result needs the typed call.
    Result<void> CallVoid(std::string_view method, JavaArgs args = {}) const;
    Result<bool> CallBool(std::string_view method, JavaArgs args = {}) const;
    Result<int32_t> CallInt(std::string_view method, JavaArgs args = {}) const;
    Result<int64_t> CallLong(std::string_view method, JavaArgs args = {}) const;

    /// Fails when the method returns null.
    Result<std::string> CallString(std::string_view method, JavaArgs args = {}) const;

    /// A null JavaObject when the method returns null.
    Result<JavaObject> CallObject(std::string_view method, JavaArgs args = {}) const;

    /// A static method of the object's run-time class, called through the object's handle.
    Result<JavaObject> CallStaticObject(std::string_view method, JavaArgs args = {}) const;

    Result<void> CallStaticVoid(std::string_view method, JavaArgs args = {}) const;

    /// The object's toString().
    Result<std::string> ToString() const { return CallString("toString"); }

private:
    friend class JavaClass;

    explicit JavaObject(void* globalReference)
        : JavaHandle(globalReference) {}
};

} // namespace engine
