#pragma once

#include <string_view>

namespace velmora {

/// Queries about the open scenes.
class SceneManagerUtil {
public:
    /// True when an open scene has this name and is loaded.
    static bool IsLoadedScene(std::string_view name);
};

} // namespace velmora
