/*
 * Opens a connection of its own to the named display, sends the window one WM_PROTOCOLS client
 * message and closes the connection again.
 */
#include "tests/app/WindowCloseRequest.h"

#include <X11/Xlib.h>

namespace testing_support {

bool RequestWindowClose(const std::string& display, uint64_t window) {
    ::Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    // Format 32 makes the message data count as longs, so the atom and the timestamp go into
    // data.l.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x, static_cast<Window>(window), False, NoEventMask, &event) != 0;
    XCloseDisplay(x); // flushes the message to the server
    return sent;
}

} // namespace testing_support
