#pragma once

#include <source_location>
#include <string_view>

namespace engine {

/// Reports a broken invariant (a programmer error, never bad data) and aborts.
[[noreturn]] void AssertFailed(std::string_view message, std::source_location where);

/// Whether this build checks invariants (debug and dev builds, or SANDPAPER_ASSERTS): tests of a
/// broken invariant run only where it is checked.
#if defined(SANDPAPER_ASSERTS)
inline constexpr bool ASSERTS_ENABLED = true;
#else
inline constexpr bool ASSERTS_ENABLED = false;
#endif

/// Checks a programmer's invariant in builds with asserts (debug and dev); free elsewhere.
inline void Expect(bool condition, std::string_view message,
                   std::source_location where = std::source_location::current()) {
#if defined(SANDPAPER_ASSERTS)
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
