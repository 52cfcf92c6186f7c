/*
 * Asks for the shipped-data folder on each call and joins the two parts.
 */
#include "velmora/core/StreamingAssetUtil.h"

#include "engine/core/Paths.h"

namespace velmora {

std::filesystem::path StreamingAssetUtil::GetPath(std::string_view relativePath) {
    return engine::Paths::Join(engine::Paths::ShippedDataFolder(), relativePath);
}

} // namespace velmora
