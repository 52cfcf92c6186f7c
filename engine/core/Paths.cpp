/*
 * Works out the folders for cache files, saved data, pictures and shipped assets. A lookup first
 * reads a shared set of overrides, which the setters fill, and returns a non-empty override
 * exactly as given, with no app folder added. Otherwise the writable folders come from environment
 * variables and end in the app's own subfolder, while shipped data is looked for beside the
 * running executable before a path fixed at build time. Results are not kept between calls, so a
 * changed override counts from the next lookup on.
 */
#include "engine/core/Paths.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#ifndef SANDPAPER_SOURCE_ASSETS
#define SANDPAPER_SOURCE_ASSETS ""
#endif

namespace engine {

namespace {

constexpr std::string_view APP_FOLDER = "sandpaper";

// An empty path in a field means "no override", so storing an empty path undoes an earlier one.
struct PathOverrides {
    std::filesystem::path ShippedData;
    std::filesystem::path TemporaryCache;
    std::filesystem::path PersistentData;
    std::filesystem::path Pictures;
};

// The single instance is built on first use, so it is ready even when another static's initialiser
// asks for it. Getters and setters share it by reference, without a lock.
PathOverrides& Overrides() {
    static PathOverrides overrides;
    return overrides;
}

// An XDG variable counts only when it holds an absolute path, as the XDG rules say. HOME must be
// absolute too. There is no fallback beyond them: the shared temporary folder would let any other
// user of the machine plant links where the game writes, or read what it keeps.
Result<std::filesystem::path> XdgFolder(const char* variable, std::string_view fallbackBelowHome) {
    const char* value = std::getenv(variable);
    // Testing the first character also rules out a variable that is set but empty, since that
    // character is then the terminator.
    if (value != nullptr && value[0] == '/') {
        return std::filesystem::path(value) / APP_FOLDER;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / fallbackBelowHome / APP_FOLDER;
    }
    return Error("neither {} nor HOME names an absolute folder", variable);
}

// The pictures line of an XDG user-dirs file: XDG_PICTURES_DIR="$HOME/Pictures" or an absolute
// path in quotes. Anything else (a file without it, another form) gives nothing.
std::optional<std::filesystem::path> ReadUserPicturesDir(const std::filesystem::path& file,
                                                         const std::string& home) {
    std::ifstream in(file);
    std::string line;
    constexpr std::string_view KEY = "XDG_PICTURES_DIR=\"";
    while (std::getline(in, line)) {
        // KEY ends in a quote, so a line holding KEY alone would pass both the start and the end
        // test with that one quote. Asking for two more characters keeps the length computed below
        // from wrapping round.
        if (!line.starts_with(KEY) || !line.ends_with('"') || line.size() < KEY.size() + 2) {
            continue;
        }
        std::string value = line.substr(KEY.size(), line.size() - KEY.size() - 1);
        if (value.starts_with("$HOME/")) {
            // Drops the five characters of "$HOME" and keeps the slash: with home /home/u,
            // "$HOME/Art" becomes /home/u/Art.
            value = home + value.substr(5);
        }
        // "$HOME/" alone means the home folder itself: no folder of pictures of its own.
        if (value.starts_with('/') && value != home && value != home + "/") {
            return std::filesystem::path(value);
        }
    }
    return std::nullopt;
}

std::filesystem::path ExecutableFolder() {
    std::error_code error;
    // The error_code overload turns an unreadable link into an empty path instead of an exception.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

} // namespace

Result<std::filesystem::path> Paths::TemporaryCacheFolder() {
    const auto& overridden = Overrides().TemporaryCache;
    if (!overridden.empty()) {
        return overridden;
    }
    return XdgFolder("XDG_CACHE_HOME", ".cache");
}

Result<std::filesystem::path> Paths::PersistentDataFolder() {
    const auto& overridden = Overrides().PersistentData;
    if (!overridden.empty()) {
        return overridden;
    }
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

Result<std::filesystem::path> Paths::PicturesFolder() {
    const auto& overridden = Overrides().Pictures;
    if (!overridden.empty()) {
        return overridden;
    }
    if (const char* variable = std::getenv("XDG_PICTURES_DIR");
        variable != nullptr && variable[0] == '/') {
        return std::filesystem::path(variable) / APP_FOLDER;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        return Error("neither XDG_PICTURES_DIR nor HOME names an absolute folder");
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path configFolder = config != nullptr && config[0] == '/'
                                                   ? std::filesystem::path(config)
                                                   : std::filesystem::path(home) / ".config";
    const std::optional<std::filesystem::path> listed =
        ReadUserPicturesDir(configFolder / "user-dirs.dirs", home);
    // The app folder is appended to whichever path is chosen: a listed /home/u/Art gives
    // /home/u/Art/sandpaper.
    return listed.value_or(std::filesystem::path(home) / "Pictures") / APP_FOLDER;
}

std::filesystem::path Paths::ShippedDataFolder() {
    const auto& overridden = Overrides().ShippedData;
    if (!overridden.empty()) {
        return overridden;
    }
    std::error_code error;
    const std::filesystem::path besideBinary = ExecutableFolder() / "assets";
    if (std::filesystem::is_directory(besideBinary, error)) {
        return besideBinary;
    }
    return SANDPAPER_SOURCE_ASSETS;
}

void Paths::SetShippedDataFolder(std::filesystem::path folder) {
    Overrides().ShippedData = std::move(folder);
}

void Paths::SetTemporaryCacheFolder(std::filesystem::path folder) {
    Overrides().TemporaryCache = std::move(folder);
}

// StoredPreferences asks for this folder once, on its first call, so an override set after that
// does not move its file.
void Paths::SetPersistentDataFolder(std::filesystem::path folder) {
    Overrides().PersistentData = std::move(folder);
}

void Paths::SetPicturesFolder(std::filesystem::path folder) {
    Overrides().Pictures = std::move(folder);
}

std::filesystem::path Paths::Join(const std::filesystem::path& folder,
                                  std::string_view relativePath) {
    return folder / std::filesystem::path(relativePath);
}

} // namespace engine
