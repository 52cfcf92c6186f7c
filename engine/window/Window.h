#pragma once

#include "engine/core/Result.h"
#include "engine/input/InputEvent.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct WindowOptions {
    std::string Title = "Sandpaper";
    glm::ivec2 Size{540, 960}; // in window units; the drawable may have more pixels (high DPI)
    bool Vsync = true;         // off for benchmarks
};

/// True when a keyboard has a key of this name, as key events name them (any case): "space",
/// "escape", "a", "left shift". Needs no window.
bool IsKeyName(const std::string& name);

/// The game's window with its OpenGL ES 3.0 context (SDL2), and the source of real input: the
/// mouse as pointer 0, touches as pointers with small ids (the first touch is 0), keys by
/// lower-case name, focus, and pause and resume when minimised or sent to the background. Pointer
/// positions are in drawable pixels from the top-left, as scripted input gives them, and the
/// screen size (engine::Screen) follows the drawable. Desktop SDL2 reports no safe area, so the
/// insets stay as they are. One window at a time; main thread only.
class Window {
public:
    /// Opens the window and makes its GL context current, or says why it cannot.
    static Result<std::unique_ptr<Window>> Open(const WindowOptions& options);

    /// Whether there is a screen to open a window on, or why not. Without one SDL falls back to
    /// drawing off screen, and a window would open that nobody sees. SDL_VIDEODRIVER, when set,
    /// is taken at its word (a console, or off screen on purpose).
    static Result<void> CheckDisplay();

    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// The events that arrived since the last call, in order.
    std::vector<InputEvent> PollEvents();

    /// Like PollEvents, but first waits up to timeoutMs for one to arrive: an idle
    /// game sleeps here, and tests that drive the window from another process wait here.
    std::vector<InputEvent> WaitEvents(int timeoutMs);

    /// True once since the window was shown, uncovered or resized: it must be drawn again even if
    /// nothing in the game changed. Reading it clears it.
    bool TakeRedrawRequest();

    /// True once the user asked to close the window (or the app to quit).
    bool IsCloseRequested() const { return _closeRequested; }

    /// Shows what was drawn into the window's framebuffer.
    void SwapBuffers();

    /// Asks for swaps that wait for the display's vertical sync; false when the driver refuses.
    /// A driver may accept and still not wait (a virtual display): the frame loop measures it.
    bool SetVsync(bool on);

    /// The display's refresh rate in frames per second, or 0 when it does not say (Xvfb).
    int GetRefreshRate() const;

    /// Size of the window's framebuffer in pixels.
    glm::ivec2 GetDrawableSize() const;

    /// The X11 window id (0 elsewhere), for tools that drive the window in tests.
    uint64_t GetNativeId() const;

    struct State; // SDL's objects and the pointer bookkeeping, in Window.cpp

private:
    Window();

    std::unique_ptr<State> _state;
    bool _closeRequested = false;
    bool _redrawRequested = true;
};

} // namespace engine
