// Force-included by the clang 14 fuzz build only. Debian's libstdc++ 12 offers std::source_location
// only to compilers with __builtin_source_location, which clang gains in version 15; this gives
// clang 14 the same type from the older builtins, so the engine's asserts build unchanged.
#pragma once

#if defined(__clang__) && !__has_builtin(__builtin_source_location)
#include <cstdint>

namespace std {

struct source_location {
    static constexpr source_location current(const char* file = __builtin_FILE(),
                                             const char* function = __builtin_FUNCTION(),
                                             uint_least32_t line = __builtin_LINE()) noexcept {
        source_location where;
        where._file = file;
        where._function = function;
        where._line = line;
        return where;
    }

    constexpr const char* file_name() const noexcept { return _file; }

    constexpr const char* function_name() const noexcept { return _function; }

    constexpr uint_least32_t line() const noexcept { return _line; }

    constexpr uint_least32_t column() const noexcept { return 0; }

    const char* _file = "";
    const char* _function = "";
    uint_least32_t _line = 0;
};

} // namespace std
#endif
