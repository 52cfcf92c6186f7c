#include "velmora/ui/TextureUtil.h"

#include "engine/core/Files.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <vector>

namespace velmora {

Result<std::unique_ptr<engine::Texture>>
TextureUtil::LoadFromPath(const std::filesystem::path& path) {
    Result<std::vector<uint8_t>> bytes = engine::ReadFileBytes(path);
    if (!bytes) {
        return bytes.Error();
    }
    // Made empty: decoding gives it the picture's size.
    auto texture = std::make_unique<engine::Texture>(0, 0);
    // A file that is not a picture is refused here rather than handed back as an empty texture,
    // which would only show up later as a missing picture.
    if (Result<void> loaded = texture->LoadImage(*bytes); !loaded) {
        return Error("{}: {}", path.string(), loaded.Error().Message);
    }
    return texture;
}

} // namespace velmora
