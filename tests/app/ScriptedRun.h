#pragma once

#include "engine/core/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

/// The shipped assets, for runs of the game built from these sources.
inline const std::string SHIPPED_ASSETS = std::string(SANDPAPER_SOURCE_DIR) + "/assets";

/// Writes script into folder's play.txt and gives the arguments of a headless run of it: the
/// shipped assets, frames and threads. A test adds its own flags after them.
inline std::vector<std::string> ScriptedRun(const std::filesystem::path& folder,
                                            const std::string& script, int frames, int threads) {
    const std::filesystem::path file = folder / "play.txt";
    EXPECT_TRUE(engine::WriteFile(file, std::string_view(script)));
    return {"--headless",           "--assets",  SHIPPED_ASSETS,          "--frames",
            std::to_string(frames), "--threads", std::to_string(threads), "--input",
            file.string()};
}

} // namespace testing_support
