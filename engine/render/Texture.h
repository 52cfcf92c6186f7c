#pragma once

#include "engine/core/Result.h"
#include "engine/render/GlObjects.h"
#include "engine/render/Image.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>

namespace engine {

/// A rectangle of whole pixels, origin at the bottom-left (GL's convention for framebuffers).
struct PixelRect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

enum class TextureFilter {
    Nearest,
    Linear,
    Mipmapped, // linear with mipmaps, for textures seen at a slant (the paper)
};

enum class TextureWrap {
    Clamp,
    Repeat,
};

/// An RGBA8 picture kept in memory and, once applied, on the GPU. Changes to the pixels reach the
/// GPU at Apply (or at the first draw that needs it). Texture coordinate (0, 0) is the picture's
/// bottom-left corner. The caller owns it; share it with std::shared_ptr where several materials or
/// sprites draw it. Main thread only.
class Texture {
public:
    /// A texture of this size, transparent black.
    Texture(int width, int height);

    int GetWidth() const { return _image.Width; }

    int GetHeight() const { return _image.Height; }

    glm::ivec2 GetSize() const { return {_image.Width, _image.Height}; }

    const Image& GetImage() const { return _image; }

    /// Replaces the picture (and the size); uploaded at the next Apply.
    void SetImage(Image image);

    /// Decodes PNG or JPEG bytes into this texture, which takes the picture's size. On failure
    /// the texture is left as it was.
    Result<void> LoadImage(std::span<const uint8_t> bytes);

    /// Copies the pixels of the rectangle of the active render target (see RenderTarget) into
    /// this texture with the rectangle's bottom-left corner at (destinationX, destinationY), both
    /// counted from the bottom-left. The parts outside either are skipped. Needs a GL context.
    void ReadPixels(PixelRect source, int destinationX, int destinationY);

    /// Sends the pixels to the GPU now (without a context it waits for one).
    void Apply();

    TextureFilter Filter = TextureFilter::Linear;
    TextureWrap Wrap = TextureWrap::Clamp;

    /// The GL texture holding the pixels, uploaded first if they changed (renderer only).
    uint32_t GetGlTexture();

    /// Textures alive now, across the process (leak checks).
    static int64_t GetLiveCount();

private:
    // Counts the textures alive; a copy or a moved-to texture counts as one more.
    struct Counted {
        Counted();
        Counted(const Counted&);
        Counted& operator=(const Counted&) = default;
        ~Counted();
    };

    Counted _counted;
    Image _image;
    GlTexture _gl;
    bool _dirty = true;
};

} // namespace engine
