#pragma once

#include "velmora/core/Result.h"

#include <filesystem>
#include <memory>

namespace engine {
class Texture;
} // namespace engine

namespace velmora {

/// Loading textures from image files. Main thread only.
class TextureUtil {
public:
    /// A new texture holding the picture of a PNG or JPEG file, at the picture's size (not yet on
    /// the GPU). The caller owns it. Errors name the file: it cannot be read, or its bytes are not
    /// a picture.
    static Result<std::unique_ptr<engine::Texture>> LoadFromPath(const std::filesystem::path& path);
};

} // namespace velmora
