/*
 * Opens an SDL2 window with an OpenGL ES 3.0 context and turns SDL's event queue into the engine's
 * InputEvent list. Open builds everything in a fixed order, from hints and video subsystem to GL
 * attributes, window and context, and the destructor takes it down in reverse. PollEvents drains
 * the queue and hands mouse, touch and window events to the Translate functions. These append to
 * one vector and keep what must outlast a call, such as the held button, the minimised flag and
 * finger ids, in Window::State. Close and redraw requests are flags on the window instead, which
 * the caller reads between polls.
 */
#include "engine/window/Window.h"

#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/render/GlContext.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace engine {

// Handle and Context stay null until Open has made them, and the destructor uses that to tell how
// far Open got. The other fields carry input state from one PollEvents call to the next.
struct Window::State {
    SDL_Window* Handle = nullptr;
    SDL_GLContext Context = nullptr;
    bool LeftDown = false;
    bool Minimised = false;
    std::map<SDL_FingerID, int> Touches; // SDL's finger id to our pointer id
};

namespace {

std::string LowerCase(const char* name) {
    std::string lower(name);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for the bytes of a non-ASCII name.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The lowest id no touch holds now: the first finger down is 0, like the mouse.
int FreeTouchId(const std::map<SDL_FingerID, int>& touches) {
    // The loop ends because the map is finite: n touches can take at most n of the ids 0 to n.
    // With ids 0 and 2 held, 0 is taken and 1 is returned, so a lifted finger's id is used again.
    for (int id = 0;; ++id) {
        const bool taken = std::any_of(touches.begin(), touches.end(),
                                       [id](const auto& entry) { return entry.second == id; });
        if (!taken) {
            return id;
        }
    }
}

void PushPointer(std::vector<InputEvent>& events, PointerPhase phase, int id, glm::vec2 at) {
    PointerEvent pointer;
    pointer.Phase = phase;
    pointer.PointerId = id;
    pointer.Position = at;
    events.emplace_back(std::in_place_type<PointerEvent>, pointer);
}

// The left button is the primary pointer; SDL's copies of touches as mouse events are skipped.
void TranslateMouse(const SDL_Event& event, Window::State& state, std::vector<InputEvent>& events,
                    glm::vec2 toPixels) {
    // Motion is handled first and returns, since SDL_Event is a union: event.motion is the valid
    // member here, and event.button only for the press and release below.
    if (event.type == SDL_MOUSEMOTION) {
        // A hover is no drag: only a held button moves the pointer.
        if (event.motion.which != SDL_TOUCH_MOUSEID && state.LeftDown) {
            const glm::vec2 at(static_cast<float>(event.motion.x),
                               static_cast<float>(event.motion.y));
            PushPointer(events, PointerPhase::Move, 0, at * toPixels);
        }
        return;
    }
    // Other buttons leave before LeftDown is touched, so releasing the right button during a left
    // drag does not end the drag.
    if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) {
        return;
    }
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    state.LeftDown = down;
    const glm::vec2 at(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
    PushPointer(events, down ? PointerPhase::Down : PointerPhase::Up, 0, at * toPixels);
}

// Touches carry positions from 0 to 1 of the window; each finger keeps its id until it lifts.
void TranslateTouch(Uint32 type, const SDL_TouchFingerEvent& finger, Window::State& state,
                    std::vector<InputEvent>& events, glm::vec2 drawable) {
    // No window-to-pixel scale is needed here, unlike for the mouse. A touch at (0.5, 0.25) on a
    // 1080 by 1920 drawable lands at (540, 480).
    const glm::vec2 at = glm::vec2(finger.x, finger.y) * drawable;
    if (type == SDL_FINGERDOWN) {
        const int id = FreeTouchId(state.Touches);
        state.Touches[finger.fingerId] = id;
        PushPointer(events, PointerPhase::Down, id, at);
        return;
    }
    // A move or lift counts only for a finger whose press was seen. Without a Down there is no
    // pointer id to report it under, so it is dropped.
    const auto found = state.Touches.find(finger.fingerId);
    if (found == state.Touches.end()) {
        return;
    }
    const bool up = type == SDL_FINGERUP;
    PushPointer(events, up ? PointerPhase::Up : PointerPhase::Move, found->second, at);
    // Erased only after the Up event is pushed, because that event still reads its id through the
    // iterator. From then on the id is free for the next finger.
    if (up) {
        state.Touches.erase(found);
    }
}

// Focus, minimise and restore, and size changes of the window.
void TranslateWindowEvent(Uint8 kind, Window::State& state, std::vector<InputEvent>& events,
                          glm::ivec2 drawable) {
    switch (kind) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            events.push_back(AppEvent{AppState::Focused});
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            events.push_back(AppEvent{AppState::Unfocused});
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            state.Minimised = true;
            events.push_back(AppEvent{AppState::Paused});
            break;
        case SDL_WINDOWEVENT_RESTORED:
            // SDL also reports a restore when a maximised window goes back to its normal size. The
            // flag lets Resumed through only after a minimise, so it pairs with an earlier Paused.
            if (state.Minimised) {
                state.Minimised = false;
                events.push_back(AppEvent{AppState::Resumed});
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Needs no InputEvent: the new size goes straight to Screen, in drawable pixels, the
            // same units as pointer positions.
            Screen::SetSize(drawable);
            break;
        default:
            break;
    }
}

// What leaves the window's picture stale: it was shown again, uncovered or resized.
bool NeedsRedraw(Uint8 kind) {
    return kind == SDL_WINDOWEVENT_SHOWN || kind == SDL_WINDOWEVENT_EXPOSED
           || kind == SDL_WINDOWEVENT_SIZE_CHANGED || kind == SDL_WINDOWEVENT_RESTORED;
}

// One character of UTF-8: a lead byte and the continuation bytes it announces.
bool IsOneCodePoint(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    // The shifts keep just the marker bits of the lead byte. For 0xC3, 0xC3 >> 5 is 6, so two
    // bytes are expected. A continuation byte such as 0xA9 matches no pattern and gives 0, which
    // is refused below.
    const size_t length = lead < 0x80         ? 1
                          : lead >> 5 == 0x6  ? 2
                          : lead >> 4 == 0xE  ? 3
                          : lead >> 3 == 0x1E ? 4
                                              : 0;
    // The whole string must be that one character: "a" passes, while "ab" fails because its lead
    // byte announces length 1 and the size is 2.
    if (length == 0 || text.size() != length) {
        return false;
    }
    return std::all_of(text.begin() + 1, text.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; });
}

// SDL's video drivers that show nothing; one is used only when asked for by SDL_VIDEODRIVER.
bool ShowsNothing() {
    // SDL returns null while the video subsystem is not running, so the answer means something
    // only between its start and its stop.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string_view name = driver != nullptr ? driver : "";
    return (name == "offscreen" || name == "dummy") && SDL_getenv("SDL_VIDEODRIVER") == nullptr;
}

} // namespace

Result<void> Window::CheckDisplay() {
    // Checked first, so that a driver named on purpose is accepted without DISPLAY or
    // WAYLAND_DISPLAY and without starting SDL.
    if (SDL_getenv("SDL_VIDEODRIVER") != nullptr) {
        return Ok();
    }
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    if (x11 == nullptr && wayland == nullptr) {
        return Error("there is no display to open a window on (neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set)");
    }
    // The variables may name a server that does not answer, so video is really started as a test.
    // SDL counts the starts of a subsystem, so the matching quit below undoes just this one and
    // leaves a running window's video alone.
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // Must be worked out before the quit below, after which SDL may have no current driver to
    // name.
    const bool shows = started && !ShowsNothing();
    if (started) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (!shows) {
        return Error("the display (DISPLAY '{}', WAYLAND_DISPLAY '{}') cannot be reached",
                     x11 != nullptr ? x11 : "", wayland != nullptr ? wayland : "");
    }
    return Ok();
}

bool IsKeyName(const std::string& name) {
    // SDL names a key by its character when it types one, else by its scancode's name. Its own
    // look-up is not asked: an unknown name would leave an error string behind for the thread.
    static const std::set<std::string, std::less<>> scancodeNames = [] {
        // Built on the first call and kept for the rest of the run. Names go in lower case, and
        // the look-up lowers its argument too, which makes the match independent of case.
        std::set<std::string, std::less<>> names;
        for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
            const char* known = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
            // SDL gives an empty string for scancodes without a name. Left in, it would make the
            // empty name count as a key.
            if (known != nullptr && *known != '\0') {
                names.insert(LowerCase(known));
            }
        }
        return names;
    }();
    return IsOneCodePoint(name) || scancodeNames.contains(LowerCase(name.c_str()));
}

Window::Window()
    : _state(std::make_unique<State>()) {}

Result<std::unique_ptr<Window>> Window::Open(const WindowOptions& options) {
    if (GlContext::IsCurrent()) {
        return Error("cannot open a window: another GL context is current");
    }
    // EGL on X11 too, the same GL ES path as the offscreen context and as a phone.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // Stops SDL from also sending mouse input as touches, which would report one click as two
    // pointers. The opposite copies, touches as mouse events, are filtered in TranslateMouse.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return Error("cannot open a window: SDL video does not start ({})", SDL_GetError());
    }
    // Starting video can succeed on a driver that draws nowhere. The quit balances the start
    // above, as no Window exists yet to do it.
    if (ShowsNothing()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return Error("cannot open a window: there is no display to show it on");
    }
    std::unique_ptr<Window> window(new Window());
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0); // the renderer draws into its own framebuffer
    window->_state->Handle = SDL_CreateWindow(
        options.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.Size.x,
        options.Size.y, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // With a null Handle the destructor leaves the subsystems alone, so they are stopped here.
    if (window->_state->Handle == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return Error("cannot open a window: {}", SDL_GetError());
    }
    window->_state->Context = SDL_GL_CreateContext(window->_state->Handle);
    // No quit here: Handle is set, so the destructor destroys the window and stops the subsystems
    // when the unique_ptr goes out of scope. The message is built before that happens.
    if (window->_state->Context == nullptr) {
        return Error("cannot make an OpenGL ES 3.0 context for the window: {}", SDL_GetError());
    }
    GlContext::Began();
    // The swap interval belongs to the current context, so this comes after its creation. A
    // refusal is ignored: the window opens without vsync.
    window->SetVsync(options.Vsync);
    // Sets the size once up front; later changes arrive through TranslateWindowEvent.
    Screen::SetSize(window->GetDrawableSize());
    return window;
}

Window::~Window() {
    // The context goes before the window it was made for, and the window before the video
    // subsystem. Each step is skipped if Open never got that far.
    if (_state->Context != nullptr) {
        GlContext::Ended();
        SDL_GL_DeleteContext(_state->Context);
    }
    if (_state->Handle != nullptr) {
        SDL_DestroyWindow(_state->Handle);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

void Window::SwapBuffers() {
    SDL_GL_SwapWindow(_state->Handle);
}

bool Window::SetVsync(bool on) {
    return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0;
}

int Window::GetRefreshRate() const {
    SDL_DisplayMode mode{};
    // Looked up on each call, so the rate is that of the display the window is on now, even after
    // it was moved to another one.
    const int display = SDL_GetWindowDisplayIndex(_state->Handle);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        return 0;
    }
    return std::max(0, mode.refresh_rate);
}

bool Window::TakeRedrawRequest() {
    return std::exchange(_redrawRequested, false);
}

glm::ivec2 Window::GetDrawableSize() const {
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(_state->Handle, &width, &height);
    return {width, height};
}

uint64_t Window::GetNativeId() const {
    SDL_SysWMinfo info;
    // SDL checks this version to learn which layout of the struct the caller was built with, and
    // the query fails if it is not filled in first.
    SDL_VERSION(&info.version);
    // The subsystem is tested before info.x11 is read, since that is one member of a union and
    // holds a window id only under X11.
    if (SDL_GetWindowWMInfo(_state->Handle, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        return static_cast<uint64_t>(info.info.x11.window);
    }
    return 0;
}

std::vector<InputEvent> Window::WaitEvents(int timeoutMs) {
    // The result is not needed: after a timeout the queue is empty and PollEvents returns an empty
    // list.
    SDL_WaitEventTimeout(nullptr, timeoutMs); // null: wait, but leave the event queued
    return PollEvents();
}

std::vector<InputEvent> Window::PollEvents() {
    std::vector<InputEvent> events;
    State& state = *_state;
    // Window units to drawable pixels (more than one on high-DPI screens).
    int windowWidth = 1;
    // Both start at 1 so that the divisions below do not divide by zero if SDL leaves them
    // unwritten.
    int windowHeight = 1;
    SDL_GetWindowSize(state.Handle, &windowWidth, &windowHeight);
    const glm::ivec2 drawable = GetDrawableSize();
    // A 540 by 960 window with a 1080 by 1920 drawable gives (2, 2), so a mouse at (100, 50) is
    // reported at (200, 100).
    const glm::vec2 toPixels(static_cast<float>(drawable.x) / static_cast<float>(windowWidth),
                             static_cast<float>(drawable.y) / static_cast<float>(windowHeight));
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) {
        switch (event.type) {
            case SDL_QUIT:
                // Stays set: nothing here clears it, so the caller may check it at any later time.
                _closeRequested = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION:
                TranslateMouse(event, state, events, toPixels);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                TranslateTouch(event.type, event.tfinger, state, events, glm::vec2(drawable));
                break;
            case SDL_KEYDOWN:
                // Holding a key sends repeats, and only the first press is passed on. Key releases
                // have no case here, so a KeyEvent always means a press.
                if (event.key.repeat == 0) {
                    // SDL names letter keys in upper case, so "A" becomes "a". A key without a
                    // name gives an empty string, which IsKeyName rejects below.
                    std::string name = LowerCase(SDL_GetKeyName(event.key.keysym.sym));
                    // Ctrl+Z is the desktop's undo: it reaches the game as the undo key.
                    if (name == "z" && (event.key.keysym.mod & KMOD_CTRL) != 0) {
                        name = "undo";
                    }
                    // A key SDL cannot name could match nothing: it is not passed on.
                    if (IsKeyName(name)) {
                        events.emplace_back(std::in_place_type<KeyEvent>,
                                            KeyEvent{std::move(name)});
                    }
                }
                break;
            case SDL_APP_DIDENTERBACKGROUND:
                events.push_back(AppEvent{AppState::Paused});
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                events.push_back(AppEvent{AppState::Resumed});
                break;
            case SDL_WINDOWEVENT:
                // The size is asked for again because the one above was read before the loop, and
                // a resize needs the current one.
                TranslateWindowEvent(event.window.event, state, events, GetDrawableSize());
                // Or-ed with the old value, as is the redraw flag, so a later event in the same
                // batch cannot take back an earlier request.
                _closeRequested = _closeRequested || event.window.event == SDL_WINDOWEVENT_CLOSE;
                _redrawRequested = _redrawRequested || NeedsRedraw(event.window.event);
                break;
            default:
                break;
        }
    }
    return events;
}

} // namespace engine
