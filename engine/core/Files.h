#pragma once

#include "engine/core/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Reads a whole file as bytes; the error names the path and the OS's reason.
Result<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path);

/// Reads a whole file as text (bytes unchanged, no newline conversion).
Result<std::string> ReadFileText(const std::filesystem::path& path);

/// Reads a whole plain file of at most maxBytes, for files that outside hands may have planted: a
/// folder, a device or a pipe is refused without blocking on it, and so is a larger file, before
/// a byte of it is read.
Result<std::vector<uint8_t>> ReadPlainFileBytes(const std::filesystem::path& path,
                                                uint64_t maxBytes);

Result<std::string> ReadPlainFileText(const std::filesystem::path& path, uint64_t maxBytes);

/// Writes a whole file, replacing what was there. A failure part-way can leave a partial file:
/// use WriteFileAtomically where the old content must survive.
Result<void> WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

Result<void> WriteFile(const std::filesystem::path& path, std::string_view text);

/// Replaces a file so that readers see either the old or the new content, never a mix: writes a
/// new temporary file beside it, flushes it to disk, then renames it over the old one. The
/// temporary file has a name no one can guess and is made exclusively, so a link planted beside
/// the file is never written through; a link at the path itself is replaced, its target left
/// alone. On failure the old file is untouched and the temporary file is removed.
Result<void> WriteFileAtomically(const std::filesystem::path& path, std::string_view text);

Result<void> WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);

/// Writes a new file into folder under the first free name of name(1), name(2), ... name(attempts),
/// never over a file that is there: written beside them under a temporary name, flushed, then
/// linked in, so it appears whole or not at all. The path it got, or why there is none.
Result<std::filesystem::path> WriteNewFile(const std::filesystem::path& folder,
                                           const std::function<std::string(int attempt)>& name,
                                           int attempts, std::span<const uint8_t> bytes);

/// Whether WriteFileAtomically(path, ...) could make its temporary file: makes one beside path
/// and removes it again, so a run can find an unwritable output before it does any work.
Result<void> CheckCanReplace(const std::filesystem::path& path);

/// Creates a folder and its parents if they are missing.
Result<void> EnsureFolder(const std::filesystem::path& path);

} // namespace engine
