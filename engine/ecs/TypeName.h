#pragma once

#include <string_view>

namespace engine::detail {

/// The readable name of a type, taken from the compiler's function signature (for messages).
template <class T>
constexpr std::string_view TypeName() {
    std::string_view name = __PRETTY_FUNCTION__;
    const auto start = name.find("T = ");
    if (start == std::string_view::npos) {
        return name;
    }
    name.remove_prefix(start + 4);
    const auto end = name.find_first_of(";]");
    return name.substr(0, end);
}

/// The name a world's saved state knows a component or system type by: the type's own
/// `SAVED_NAME` where it declares one, else its type name. A type that moves to another namespace
/// declares its old name, so that what was saved before still loads.
template <class T>
constexpr std::string_view SavedName() {
    if constexpr (requires { std::string_view{T::SAVED_NAME}; }) {
        return std::string_view{T::SAVED_NAME};
    } else {
        return TypeName<T>();
    }
}

} // namespace engine::detail
