#pragma once

#include <source_location>
#include <string_view>

namespace engine {

/// Reports a broken invariant (a programmer error, never bad data) and aborts.
[[noreturn]] void AssertFailed(std::string_view message, std::source_location where);

/// Checks a programmer's invariant in builds with asserts (debug and dev); free elsewhere.
inline void Expect(bool condition, std::string_view message,
                   std::source_location where = std::source_location::current()) {
#if defined(VEL_ASSERTS_ENABLED)
    if (!condition) {
        AssertFailed(message, where);
    }
#else
    (void)condition;
    (void)message;
    (void)where;
#endif
}

} // namespace engine
