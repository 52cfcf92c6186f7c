#pragma once

#include "engine/render/GlObjects.h"
#include "engine/render/Image.h"
#include "engine/render/Texture.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace engine {

/// Pixel formats of render targets, numbered as the library's callers pass them.
enum class RenderTargetFormat : int {
    Rgba8 = 0,
};

/// What a render target is made of. Depth is 0 (none), 16 or 24 bits; samples above 1 ask for
/// multisampled buffers (capped at what the driver offers) that resolve before any read.
struct RenderTargetDesc {
    int Width = 0;
    int Height = 0;
    int DepthBits = 0;
    RenderTargetFormat Format = RenderTargetFormat::Rgba8;
    int Samples = 1;
};

/// An offscreen picture the renderer can draw into and read back: a colour texture, an optional
/// depth buffer, and multisampled buffers where asked. Its GL objects are made at first use, so it
/// can be made before a context exists. The caller owns it. Main thread only.
///
/// The platform keeps one active render target: drawing, clearing and reading go to it. The
/// screen (null) is the renderer's frame, which the window shows and screenshots capture.
class RenderTarget {
public:
    explicit RenderTarget(RenderTargetDesc desc);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    int GetWidth() const { return _desc.Width; }

    int GetHeight() const { return _desc.Height; }

    glm::ivec2 GetSize() const { return {_desc.Width, _desc.Height}; }

    const RenderTargetDesc& GetDesc() const { return _desc; }

    /// The samples really used (1 until the first use, and where the driver has none).
    int GetSamples() const { return _samples; }

    /// The active target, or null for the screen.
    static RenderTarget* GetActive();

    /// Makes the target active (null: the screen). A destroyed active target leaves the screen
    /// active.
    static void SetActive(RenderTarget* target);

    /// The screen's target, set by the renderer (null while no renderer draws).
    static RenderTarget* GetScreen();

    static void SetScreen(RenderTarget* screen);

    /// Binds the target for drawing (renderer only): its multisampled buffers where it has them.
    void BindForDrawing();

    /// Makes the colour texture hold what was drawn (resolves multisampled buffers), then binds
    /// the framebuffer that holds it for reading (renderer only).
    void BindForReading();

    /// The GL texture with the (resolved) colour, for drawing it elsewhere (renderer only).
    uint32_t GetGlColorTexture();

private:
    void Realize();

    RenderTargetDesc _desc;
    int _samples = 1;
    GlTexture _color;
    GlFramebuffer _resolved;          // colour texture (+ depth when not multisampled)
    GlFramebuffer _multisampled;      // only when _samples > 1
    GlRenderbuffer _multisampleColor; // only when _samples > 1
    GlRenderbuffer _depth;
    bool _needsResolve = false;
};

/// How a clear treats the active target.
enum class ClearMask {
    ColorAndDepth,
    Color,
    Depth,
};

/// Clears the active render target (the screen when none) to the colour (RGBA, 0 to 1).
void ClearActiveTarget(ClearMask mask, glm::vec4 color);

/// Size of the active render target in pixels ((0, 0) when there is nothing to read).
glm::ivec2 GetActiveTargetSize();

/// Reads a rectangle (origin bottom-left) of the active target into an image (top row first). The
/// rectangle must lie inside the target. Empty without a GL context or a screen.
Image ReadActiveTargetPixels(PixelRect rect);

} // namespace engine
