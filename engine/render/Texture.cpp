/*
 * Keeps an RGBA picture in memory and copies it into a GL texture when that is asked for.
 * SetImage, LoadImage and ReadPixels work on the memory copy and mark it dirty when they change
 * it; GetGlTexture creates the GL object on first use and uploads while the mark is set. Apply
 * runs that same upload ahead of the first draw. Rows lie top first in memory and are flipped on
 * the way to GL.
 */
#include "engine/render/Texture.h"

#include "engine/core/Log.h"
#include "engine/render/GlContext.h"
#include "engine/render/RenderTarget.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace engine {

namespace {

// GL wants the bottom row first; our images keep the top row first.
std::vector<uint8_t> BottomRowFirst(const Image& image) {
    const size_t rowBytes = static_cast<size_t>(image.Width) * 4;
    std::vector<uint8_t> flipped(image.Pixels.size());
    for (int y = 0; y < image.Height; ++y) {
        // In a picture of height 3, row 0 is copied to row 2 and row 2 to row 0.
        std::memcpy(flipped.data() + rowBytes * (image.Height - 1 - y),
                    image.Pixels.data() + rowBytes * y, rowBytes);
    }
    return flipped;
}

// Relaxed: only read for reports and leak checks.
std::atomic<int64_t> liveTextures{0};

} // namespace

Texture::Counted::Counted() {
    liveTextures.fetch_add(1, std::memory_order_relaxed);
}

// Moves come here too, since no move constructor is declared; the extra count is taken back by
// that object's own destructor.
Texture::Counted::Counted(const Counted&) {
    liveTextures.fetch_add(1, std::memory_order_relaxed);
}

Texture::Counted::~Counted() {
    liveTextures.fetch_sub(1, std::memory_order_relaxed);
}

int64_t Texture::GetLiveCount() {
    return liveTextures.load(std::memory_order_relaxed);
}

Texture::Texture(int width, int height)
    : _image(Image::Filled(std::max(width, 0), std::max(height, 0), {0, 0, 0, 0})) {}

void Texture::SetImage(Image image) {
    _image = std::move(image);
    _dirty = true;
}

Result<void> Texture::LoadImage(std::span<const uint8_t> bytes) {
    Result<Image> decoded = DecodeImage(bytes);
    if (!decoded) {
        return decoded.Error();
    }
    SetImage(std::move(*decoded));
    return Ok();
}

void Texture::ReadPixels(PixelRect source, int destinationX, int destinationY) {
    // Clip against the texture and against the target the pixels come from.
    const glm::ivec2 targetSize = GetActiveTargetSize();
    // x0 to x1 is the part to keep, counted from the source's left edge. With source.X = -5, width
    // 20, destination 0 and a target and texture 100 wide, it runs from 5 to 20.
    const int x0 = std::max({0, -destinationX, -source.X});
    const int y0 = std::max({0, -destinationY, -source.Y});
    const int x1 = std::min({source.Width, _image.Width - destinationX, targetSize.x - source.X});
    const int y1 = std::min({source.Height, _image.Height - destinationY, targetSize.y - source.Y});
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    // Holds just the clipped part, so the loops start at 0 and x0 and y0 are added back on the
    // destination side.
    const Image read = ReadActiveTargetPixels({source.X + x0, source.Y + y0, x1 - x0, y1 - y0});
    for (int y = 0; y < read.Height; ++y) {
        for (int x = 0; x < read.Width; ++x) {
            // Both counted from the bottom: the image's row (Height - 1 - y) is bottom row y.
            const int toX = destinationX + x0 + x;
            const int toY = destinationY + y0 + y;
            _image.Set(toX, _image.Height - 1 - toY, read.At(x, read.Height - 1 - y));
        }
    }
    _dirty = true;
}

void Texture::Apply() {
    if (GlContext::IsCurrent()) {
        GetGlTexture();
    }
}

uint32_t Texture::GetGlTexture() {
    // The dirty mark stays set here, so the pixels go up at the first call made with a context.
    if (!GlContext::IsCurrent()) {
        return 0;
    }
    if (!_gl.IsUsable()) {
        GLuint name = 0;
        glGenTextures(1, &name);
        _gl = GlTexture(name);
        // A new GL name has no storage yet, so the pixels must be sent even if they have not
        // changed.
        _dirty = true;
    }
    if (!_dirty) {
        return _gl.Get();
    }
    glBindTexture(GL_TEXTURE_2D, _gl.Get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (_image.IsEmpty()) {
        // An empty picture becomes one transparent texel, so drawing with it is still defined.
        const uint8_t none[4] = {0, 0, 0, 0};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, none);
    } else {
        const std::vector<uint8_t> rows = BottomRowFirst(_image);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _image.Width, _image.Height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, rows.data());
    }
    const bool mipmapped = Filter == TextureFilter::Mipmapped && !_image.IsEmpty();
    if (mipmapped) {
        // Must follow glTexImage2D: the smaller levels are made from the level just uploaded.
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    const GLint magnify = Filter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
    const GLint minify = mipmapped ? GL_LINEAR_MIPMAP_LINEAR : magnify;
    const GLint wrap = Wrap == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    // Filter and Wrap are read at upload, so set them before the call that sends the pixels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minify);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magnify);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    _dirty = false;
    return _gl.Get();
}

} // namespace engine
