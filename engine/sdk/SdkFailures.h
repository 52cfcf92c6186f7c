#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Which stand-in SDKs are told to fail their initialisation, from the environment variable
/// SANDPAPER_SDK_FAIL: a comma-separated list of "social" and "analytics"
/// (SANDPAPER_SDK_FAIL=social,analytics). Tests and manual runs use it to see the failure paths.
struct SdkFailures {
    bool Social = false;
    bool Analytics = false;
    std::vector<std::string> Unknown; // names that are neither, for a warning

    /// Parses a list; spaces around names are ignored, empty names skipped.
    static SdkFailures Parse(std::string_view list);

    /// Reads SANDPAPER_SDK_FAIL now (unset means none fail); warns about unknown names.
    static SdkFailures FromEnvironment();
};

} // namespace engine
