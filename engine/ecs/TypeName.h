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

} // namespace engine::detail
