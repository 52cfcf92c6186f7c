/*
 * Implements offscreen render targets and the free functions that clear, measure and read
 * whichever target is in use. Two non-owning pointers hold the active target and the screen's, and
 * the free functions fall back to the screen when no target is active. GL objects are made by
 * Realize at the first bind. A multisampled target is drawn in one framebuffer and read from
 * another, with _needsResolve recording that the readable copy is out of date.
 */
#include "engine/render/RenderTarget.h"

#include "engine/core/Assert.h"
#include "engine/render/GlContext.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// Neither pointer owns its target; the destructor clears them, so they do not outlive it.
RenderTarget* activeTarget = nullptr;
RenderTarget* screenTarget = nullptr;

RenderTarget* TargetInUse() {
    return activeTarget != nullptr ? activeTarget : screenTarget;
}

GLenum DepthFormat(int bits) {
    return bits > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
}

} // namespace

RenderTarget::RenderTarget(RenderTargetDesc desc)
    : _desc(desc) {
    // Checked here although the GL objects come later, so a bad size is reported where it was
    // asked for.
    Expect(desc.Width > 0 && desc.Height > 0, "a render target needs a positive size");
    Expect(desc.DepthBits == 0 || desc.DepthBits == 16 || desc.DepthBits == 24,
           "render target depth must be 0, 16 or 24 bits");
}

RenderTarget::~RenderTarget() {
    if (activeTarget == this) {
        activeTarget = nullptr;
    }
    if (screenTarget == this) {
        screenTarget = nullptr;
    }
}

RenderTarget* RenderTarget::GetActive() {
    return activeTarget;
}

void RenderTarget::SetActive(RenderTarget* target) {
    activeTarget = target;
}

RenderTarget* RenderTarget::GetScreen() {
    return screenTarget;
}

void RenderTarget::SetScreen(RenderTarget* screen) {
    screenTarget = screen;
}

// A usable _resolved marks the target as built, so size, depth and sample count are fixed from
// then on. Building changes the texture, renderbuffer and framebuffer bindings; both callers bind
// the framebuffer they want afterwards.
void RenderTarget::Realize() {
    if (_resolved.IsUsable()) {
        return;
    }
    // A request for 8 samples on a driver that offers 4 gives 4, and a request of 0 gives 1. _desc
    // keeps the number that was asked for.
    _samples = std::clamp(_desc.Samples, 1, GlContext::GetMaxSamples());
    GLuint names[2] = {0, 0};
    glGenTextures(1, names);
    _color = GlTexture(names[0]);
    glBindTexture(GL_TEXTURE_2D, _color.Get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _desc.Width, _desc.Height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    glGenFramebuffers(1, names);
    _resolved = GlFramebuffer(names[0]);
    glBindFramebuffer(GL_FRAMEBUFFER, _resolved.Get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _color.Get(), 0);

    if (_desc.DepthBits > 0) {
        glGenRenderbuffers(1, names);
        _depth = GlRenderbuffer(names[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, _depth.Get());
        // Depth must have the same sample count as the colour buffer it is attached beside, or the
        // framebuffer is incomplete. Zero asks for ordinary single-sampled storage.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, _samples > 1 ? _samples : 0,
                                         DepthFormat(_desc.DepthBits), _desc.Width, _desc.Height);
    }
    if (_samples > 1) {
        glGenFramebuffers(1, names);
        _multisampled = GlFramebuffer(names[0]);
        glGenRenderbuffers(1, names + 1);
        _multisampleColor = GlRenderbuffer(names[1]);
        glBindRenderbuffer(GL_RENDERBUFFER, _multisampleColor.Get());
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, _samples, GL_RGBA8, _desc.Width,
                                         _desc.Height);
        glBindFramebuffer(GL_FRAMEBUFFER, _multisampled.Get());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  _multisampleColor.Get());
        if (_desc.DepthBits > 0) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                      _depth.Get());
        }
    } else if (_depth) {
        // Attaches to _resolved, which is still bound from above because the multisampled branch
        // was not taken.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  _depth.Get());
    }
    _needsResolve = false;
}

void RenderTarget::BindForDrawing() {
    Realize();
    glBindFramebuffer(GL_FRAMEBUFFER, _samples > 1 ? _multisampled.Get() : _resolved.Get());
    glViewport(0, 0, _desc.Width, _desc.Height);
    // Set on binding, not on drawing: once bound for drawing, a multisampled target is taken to
    // have changed.
    _needsResolve = _samples > 1;
}

void RenderTarget::BindForReading() {
    Realize();
    if (_needsResolve) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _multisampled.Get());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _resolved.Get());
        // Averages the samples into the colour texture. GL ES requires equal rectangles for a
        // multisampled source. Depth is not copied, so it cannot be read from the resolved
        // framebuffer.
        glBlitFramebuffer(0, 0, _desc.Width, _desc.Height, 0, 0, _desc.Width, _desc.Height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        _needsResolve = false;
    }
    // Rebinds both the read and the draw side, which the blit had left on different framebuffers.
    glBindFramebuffer(GL_FRAMEBUFFER, _resolved.Get());
}

uint32_t RenderTarget::GetGlColorTexture() {
    // Resolves first, so the returned texture holds the latest drawing. It also leaves this
    // target's framebuffer bound, so a caller drawing elsewhere must bind its own again.
    BindForReading();
    return _color.Get();
}

void ClearActiveTarget(ClearMask mask, glm::vec4 color) {
    RenderTarget* target = TargetInUse();
    if (target == nullptr || !GlContext::IsCurrent()) {
        return;
    }
    target->BindForDrawing();
    // glClear obeys the write masks, so a mask left closed by an earlier draw would silently keep
    // the old contents.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(color.r, color.g, color.b, color.a);
    glClearDepthf(1.0f);
    GLbitfield bits = 0;
    // Each test excludes the one value that leaves its buffer alone, so ColorAndDepth passes both.
    if (mask != ClearMask::Depth) {
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (mask != ClearMask::Color) {
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    glClear(bits);
}

glm::ivec2 GetActiveTargetSize() {
    const RenderTarget* target = TargetInUse();
    return target != nullptr ? target->GetSize() : glm::ivec2(0);
}

Image ReadActiveTargetPixels(PixelRect rect) {
    RenderTarget* target = TargetInUse();
    // An empty rectangle returns an empty image before the bounds check.
    if (target == nullptr || !GlContext::IsCurrent() || rect.Width <= 0 || rect.Height <= 0) {
        return {};
    }
    Expect(rect.X >= 0 && rect.Y >= 0 && rect.X + rect.Width <= target->GetWidth()
               && rect.Y + rect.Height <= target->GetHeight(),
           "ReadActiveTargetPixels: the rectangle reaches outside the target");
    target->BindForReading();
    // Widened before multiplying, so the byte count of a large picture is not computed in int.
    std::vector<uint8_t> bottomFirst(static_cast<size_t>(rect.Width) * rect.Height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(rect.X, rect.Y, rect.Width, rect.Height, GL_RGBA, GL_UNSIGNED_BYTE,
                 bottomFirst.data());
    Image image;
    image.Width = rect.Width;
    image.Height = rect.Height;
    image.Pixels.resize(bottomFirst.size());
    const size_t rowBytes = static_cast<size_t>(rect.Width) * 4;
    for (int y = 0; y < rect.Height; ++y) {
        // GL delivers the bottom row first, while images start at the top: with 3 rows, image row
        // 0 copies GL row 2.
        std::memcpy(image.Pixels.data() + rowBytes * y,
                    bottomFirst.data() + rowBytes * (rect.Height - 1 - y), rowBytes);
    }
    return image;
}

} // namespace engine
