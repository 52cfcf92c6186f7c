#pragma once

#include "engine/core/Result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

/// The folders the game reads and writes, chosen as the XDG base-directory rules say on a desktop
/// (and by the app's sandbox on a phone). Main thread only.
class Paths {
public:
    /// Scratch files that may vanish between runs: $XDG_CACHE_HOME/sandpaper, else
    /// ~/.cache/sandpaper. Not created here. Without HOME (and that variable) there is none: the
    /// error says so, and nothing is written rather than landing in a folder every user shares.
    static Result<std::filesystem::path> TemporaryCacheFolder();

    /// Files kept between runs (preferences): $XDG_DATA_HOME/sandpaper, else
    /// ~/.local/share/sandpaper. Not created here. None without HOME, as above.
    static Result<std::filesystem::path> PersistentDataFolder();

    /// The player's own pictures (the gallery): $XDG_PICTURES_DIR/sandpaper, else the pictures
    /// folder of the XDG user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs, else
    /// ~/.config/user-dirs.dirs), else ~/Pictures/sandpaper. Not created here. None without HOME.
    static Result<std::filesystem::path> PicturesFolder();

    /// Read-only data shipped with the game: the folder set with SetShippedDataFolder, else
    /// `assets/` beside the executable, else `assets/` of the source tree it was built from.
    static std::filesystem::path ShippedDataFolder();

    static void SetShippedDataFolder(std::filesystem::path folder);

    /// The standard path join: one separator between the two, and a rooted second part replaces
    /// the first.
    static std::filesystem::path Join(const std::filesystem::path& folder,
                                      std::string_view relativePath);

    /// The app's package identifier, which the share's file provider is named after.
    static std::string_view PackageIdentifier() { return "com.velmora.sandpaper"; }

    /// Overrides the cache and data folders (tests); an empty path restores the default.
    static void SetTemporaryCacheFolder(std::filesystem::path folder);

    static void SetPersistentDataFolder(std::filesystem::path folder);

    static void SetPicturesFolder(std::filesystem::path folder);
};

} // namespace engine
