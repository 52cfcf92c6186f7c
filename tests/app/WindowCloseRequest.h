#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

/// Does what a window manager's close button does: asks the X window to close (a WM_DELETE_WINDOW
/// message). True when the message was sent. Xlib stays in its own file: its macros (None, Bool,
/// Status) clash with other headers.
bool RequestWindowClose(const std::string& display, uint64_t window);

} // namespace testing_support
