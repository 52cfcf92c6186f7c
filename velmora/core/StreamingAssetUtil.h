#pragma once

#include <filesystem>
#include <string_view>

namespace velmora {

/// Paths into the read-only data shipped with the game.
class StreamingAssetUtil {
public:
    /// The shipped-data folder joined with relativePath (one separator between; a rooted
    /// relativePath replaces the folder). Whether the result exists is not checked.
    static std::filesystem::path GetPath(std::string_view relativePath);
};

} // namespace velmora
