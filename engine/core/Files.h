#pragma once

#include "engine/core/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Reads a whole file as bytes; the error names the path and the OS's reason.
Result<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path);

/// Reads a whole file as text (bytes unchanged, no newline conversion).
Result<std::string> ReadFileText(const std::filesystem::path& path);

/// Writes a whole file, replacing what was there. A failure part-way can leave a partial file:
/// use WriteFileAtomically where the old content must survive.
Result<void> WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

Result<void> WriteFile(const std::filesystem::path& path, std::string_view text);

/// Replaces a file so that readers see either the old or the new content, never a mix: writes a
/// temporary file beside it, flushes it to disk, then renames it over the old one. On failure the
/// old file is untouched and the temporary file is removed.
Result<void> WriteFileAtomically(const std::filesystem::path& path, std::string_view text);

/// Creates a folder and its parents if they are missing.
Result<void> EnsureFolder(const std::filesystem::path& path);

} // namespace engine
