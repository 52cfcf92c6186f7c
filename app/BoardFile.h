#pragma once

#include "engine/core/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace app {

/// The version of the board file this build writes and reads. A file of any other version is
/// not read: the game starts fresh and sets the file aside.
inline constexpr uint32_t BOARD_FILE_VERSION = 1;

/// The largest board file read, and the largest board it may unpack to: a damaged or planted
/// file cannot make the game read or allocate without bound.
inline constexpr uint64_t MAX_BOARD_FILE_BYTES = uint64_t{64} << 20;
inline constexpr uint64_t MAX_BOARD_BYTES = uint64_t{512} << 20;

/// The board file's name in the app's data folder.
inline constexpr const char* BOARD_FILE_NAME = "board.save";

/// Wraps a board's bytes for the disk: a mark, the version, the sizes, the bytes compressed, and a
/// checksum over all of it. Any thread.
engine::Result<std::vector<uint8_t>> SealBoard(std::span<const uint8_t> board);

/// The board's bytes from a sealed file, or why they cannot be trusted (not a board file, another
/// version, cut short, damaged). Any thread.
engine::Result<std::vector<uint8_t>> OpenBoard(std::span<const uint8_t> file);

/// Moves a file that cannot be used out of the way, as `<file>.bad` (or `.bad2`, ...), never
/// replacing a file that is there already. Returns the new name.
engine::Result<std::filesystem::path> SetAside(const std::filesystem::path& file);

} // namespace app
