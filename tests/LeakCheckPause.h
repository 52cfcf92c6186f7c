#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace testing_support {

/// Stops the leak checker from recording allocations while it lives: for system libraries (a GL
/// driver, a D-Bus link) that keep allocations to the end of the process. Without the address
/// sanitizer it does nothing.
class LeakCheckPause {
public:
#if defined(__SANITIZE_ADDRESS__)
    LeakCheckPause() {
        __lsan_disable();
    }

    ~LeakCheckPause() {
        __lsan_enable();
    }
#else
    // Not defaulted: a scope-only pause is then no unused variable.
    LeakCheckPause() {}
#endif
    LeakCheckPause(const LeakCheckPause&) = delete;
    LeakCheckPause& operator=(const LeakCheckPause&) = delete;
};

} // namespace testing_support
