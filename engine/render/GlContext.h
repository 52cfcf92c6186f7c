#pragma once

#include "engine/core/Result.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

/// Which GL context the process draws with now. There is at most one at a time: the window's or
/// an offscreen one. Each new context gets a new generation, so GPU objects made in an earlier
/// context are known to be gone. Main thread only.
class GlContext {
public:
    /// True while a context is current.
    static bool IsCurrent() { return _generation != 0; }

    /// The current context's generation, 0 when there is none.
    static uint32_t GetGeneration() { return _generation; }

    /// Called by the owner of a context once it is current (the window, the offscreen context).
    static void Began();

    /// Called by the owner just before its context goes away.
    static void Ended();

    /// The driver's name for the renderer ("llvmpipe (LLVM 15 ...)"), empty without a context.
    static std::string GetRendererName();

    /// Largest sample count for multisampled colour buffers (1 where there is none).
    static int GetMaxSamples();

private:
    static inline uint32_t _generation = 0;
    static inline uint32_t _lastGeneration = 0;
};

/// An OpenGL ES 3.0 context with no window, through EGL on Mesa's surfaceless platform (else a
/// small pbuffer), for headless runs and tests. It draws only into framebuffers the renderer makes.
/// Made current on creation; destroying it ends it. Main thread only.
class OffscreenContext {
public:
    /// Makes the context current, or fails with the reason (no EGL display, no GL ES 3 ...).
    static Result<std::unique_ptr<OffscreenContext>> Create();

    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

private:
    OffscreenContext() = default;

    void* _display = nullptr; // EGLDisplay
    void* _context = nullptr; // EGLContext
    void* _surface = nullptr; // EGLSurface, only for the pbuffer fallback
};

} // namespace engine
