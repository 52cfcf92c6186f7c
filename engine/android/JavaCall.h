#pragma once

// The call plumbing that JavaClass and JavaObject share: the null check, the backend call and the
// typed result. Internal to engine_android.

#include "engine/android/JavaArg.h"
#include "engine/android/JavaBackend.h"
#include "engine/android/JavaHandle.h"
#include "engine/core/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace engine::java_call {

/// Turns a backend value of a known kind into the typed result.
template <class T>
Result<T> As(Result<java_backend::Value> value) {
    if (!value) {
        return value.Error();
    }
    return std::get<T>(*value);
}

/// The kind the backend returns for a result type.
template <class T>
constexpr java_backend::Kind KindOf() {
    if constexpr (std::is_void_v<T>) {
        return java_backend::Kind::Void;
    } else if constexpr (std::is_same_v<T, bool>) {
        return java_backend::Kind::Bool;
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return java_backend::Kind::Int;
    } else if constexpr (std::is_same_v<T, int64_t>) {
        return java_backend::Kind::Long;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return java_backend::Kind::String;
    } else {
        static_assert(std::is_same_v<T, java_backend::Reference>, "not a Java result type");
        return java_backend::Kind::Object;
    }
}

/// Calls a public method on the handle's class (static) or object; a null handle fails with the
/// caller's own error, since a class and an object word it differently.
template <class T>
Result<T> Call(const JavaHandle& target, bool isStatic, std::string_view method, JavaArgs args,
               Error (*onNull)(std::string_view)) {
    if (target.IsNull()) {
        return onNull(method);
    }
    Result<java_backend::Value> called =
        java_backend::Call(target.GetReference(), isStatic, method, args, KindOf<T>());
    if constexpr (std::is_void_v<T>) {
        if (!called) {
            return called.Error();
        }
        return Ok();
    } else {
        return As<T>(std::move(called));
    }
}

} // namespace engine::java_call
