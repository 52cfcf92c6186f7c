#pragma once

// The bridge's interface to its backend: JNI where a JDK was found at configure time, otherwise
// a backend that reports itself unavailable. Internal to engine_android.

#include "engine/android/JavaArg.h"
#include "engine/core/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine::java_backend {

/// A JNI global reference; null is Java null.
using Reference = void*;

/// What a call or field read yields.
enum class Kind {
    Void,
    Bool,
    Int,
    Long,
    String,
    Object,
};

using Value = std::variant<std::monostate, bool, int32_t, int64_t, std::string, Reference>;

/// A class reference with its binary name.
struct ClassRef {
    Reference Class = nullptr;
    std::string Name;
};

/// Ok when this build can reach a Java VM at all (it was configured with a JDK).
Result<void> CheckBuiltIn();

/// Loads the first VM library that loads and starts a VM with the class path (or joins one
/// that this process already runs).
Result<void> StartVm(std::span<const std::filesystem::path> vmLibraries,
                     const std::string& classPath);

Result<void> AdoptVm(void* javaVm);

Result<ClassRef> FindClass(std::string_view name);

Result<ClassRef> GetObjectClass(Reference object);

Result<Reference> NewObject(const ClassRef& javaClass, std::span<const JavaArg> args);

/// Calls a public method. A static call's target is a class reference, an instance call's an
/// object.
Result<Value> Call(Reference target, bool isStatic, std::string_view method,
                   std::span<const JavaArg> args, Kind returns);

Result<Value> GetStaticField(const ClassRef& javaClass, std::string_view field, Kind kind);

Result<void> SetStaticInt(const ClassRef& javaClass, std::string_view field, int32_t value);

void Release(Reference reference);

} // namespace engine::java_backend
