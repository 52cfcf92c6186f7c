#pragma once

#include "velmora/core/Result.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace game {

/// The player's finished pictures: PNG files in one folder (the pictures folder's sandpaper
/// folder), named after their stage and the moment they were kept. A picture once kept is never
/// written over, by the gallery or by a later picture of the same name. Any thread, for different
/// pictures; the folder is read and written as it is when called.
class Gallery {
public:
    /// The file name (without ".png") of a picture of the stage kept at that local time: the
    /// stage's name (characters a file name cannot safely hold made '_'), then the date and time,
    /// as "Heart 2026-12-25 13-18-29".
    static std::string PictureName(std::string_view stageName, const std::tm& localTime);

    /// Writes the PNG bytes as a new picture in folder (made if missing): "<name>.png", or
    /// "<name> (2).png" and so on when that is taken. The file appears whole or not at all.
    /// Returns where it went.
    static velmora::Result<std::filesystem::path>
    Keep(const std::filesystem::path& folder, std::string_view name, std::span<const uint8_t> png);

    /// The pictures in folder, newest first (by the time they were written, then by name); none
    /// when there is no folder yet.
    static std::vector<std::filesystem::path> List(const std::filesystem::path& folder);

    /// Deletes one picture.
    static velmora::Result<void> Delete(const std::filesystem::path& picture);
};

} // namespace game
