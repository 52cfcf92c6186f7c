/*
 * Tracks which GL context is current through a generation number, and can create a windowless
 * OpenGL ES context through EGL. OffscreenContext::Create opens a display, picks a configuration,
 * creates the context, binds it and only then reports it with GlContext::Began. The destructor
 * reports Ended before it takes the context down. The queries for the renderer name and sample
 * count check the generation first, so they make no GL call without a context.
 */
#include "engine/render/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstring>

namespace engine {

namespace {

// Matches whole words in the space-separated list. A bare strstr would also accept a name that is
// only the beginning of a longer extension's name, so the search moves on until both ends fit.
bool HasExtension(const char* list, const char* name) {
    if (list == nullptr) {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord) {
            return true;
        }
    }
    return false;
}

// Prefers Mesa's surfaceless platform: it needs no display server and no GPU device node.
EGLDisplay OpenDisplay() {
    // Asked without a display, EGL lists its client extensions, or returns null if it does not
    // support that query; HasExtension takes null as an empty list.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay != nullptr
        && HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // A surfaceless display that fails to initialise is not an error yet: control falls
        // through to the default display.
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr) == EGL_TRUE) {
            return display;
        }
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr) == EGL_TRUE) {
        return display;
    }
    return EGL_NO_DISPLAY;
}

} // namespace

void GlContext::Began() {
    // The counter keeps its value when Ended sets the generation to 0, so the next context gets a
    // new number: 1, then 0, then 2.
    _generation = ++_lastGeneration;
}

void GlContext::Ended() {
    _generation = 0;
}

std::string GlContext::GetRendererName() {
    if (!IsCurrent()) {
        return {};
    }
    const GLubyte* name = glGetString(GL_RENDERER);
    return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

int GlContext::GetMaxSamples() {
    if (!IsCurrent()) {
        return 1;
    }
    GLint samples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    return samples < 1 ? 1 : samples;
}

Result<std::unique_ptr<OffscreenContext>> OffscreenContext::Create() {
    if (GlContext::IsCurrent()) {
        return Error("cannot make an offscreen GL context: another GL context is current");
    }
    EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY) {
        return Error("no EGL display: neither Mesa's surfaceless platform nor a default display "
                     "could be initialised (EGL error 0x{:x})",
                     eglGetError());
    }
    // Owned from here on, so each early return below runs the destructor, which releases whatever
    // was set by then. The constructor is private, which rules out std::make_unique.
    std::unique_ptr<OffscreenContext> made(new OffscreenContext());
    made->_display = display;
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
        return Error("EGL cannot bind the OpenGL ES API (EGL error 0x{:x})", eglGetError());
    }
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    eglChooseConfig(display, configAttributes, &config, 1, &configCount);
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    const bool surfaceless = HasExtension(extensions, "EGL_KHR_surfaceless_context");
    // A pbuffer needs a configuration, while a surfaceless context can try to do without one; only
    // lacking both is fatal here.
    if (configCount == 0 && !surfaceless) {
        return Error("EGL offers no GL ES 3 configuration and no surfaceless contexts");
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                        EGL_NONE};
    made->_context = eglCreateContext(display, configCount > 0 ? config : EGL_NO_CONFIG_KHR,
                                      EGL_NO_CONTEXT, contextAttributes);
    if (made->_context == EGL_NO_CONTEXT) {
        return Error("EGL cannot make an OpenGL ES 3.0 context (EGL error 0x{:x})", eglGetError());
    }
    // EGL needs some surface to bind where surfaceless contexts are not supported. Its 16x16 size
    // does not limit rendering into framebuffers.
    if (!surfaceless) {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        made->_surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
        if (made->_surface == EGL_NO_SURFACE) {
            return Error("EGL cannot make a pbuffer surface (EGL error 0x{:x})", eglGetError());
        }
    }
    EGLSurface surface = made->_surface != nullptr ? made->_surface : EGL_NO_SURFACE;
    if (eglMakeCurrent(display, surface, surface, made->_context) != EGL_TRUE) {
        return Error("EGL cannot make the GL ES context current (EGL error 0x{:x})", eglGetError());
    }
    // Comes last, so a failed creation leaves the generation at 0.
    GlContext::Began();
    return made;
}

OffscreenContext::~OffscreenContext() {
    if (_context != nullptr) {
        // With the generation at 0 first, GL wrappers destroyed later skip their delete calls. The
        // context is then unbound, because EGL puts off destroying one that is still current.
        GlContext::Ended();
        eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(_display, _context);
    }
    if (_surface != nullptr) {
        eglDestroySurface(_display, _surface);
    }
    // The display stays initialised: EGL hands the same display to the next context, and
    // terminating it under Mesa while other handles exist is not worth the risk at shutdown.
}

} // namespace engine
