#pragma once

#include "engine/core/Result.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

/// Stored preferences: a small key-value store kept in one text file. Values are whole numbers,
/// floats or strings. Save replaces the file atomically, so a crash or a full disk mid-save leaves
/// the previous file intact. A file that is torn or garbage is reported, moved aside (never
/// overwritten) and the store starts empty; one that is there but cannot be read is left as it is
/// and never saved over. Main thread only.
class Preferences {
public:
    using Value = std::variant<int, float, std::string>;

    /// Largest file read: a planted file cannot make the game read without bound.
    static constexpr uint64_t MAX_FILE_BYTES = uint64_t{4} << 20;

    /// A store backed by the given file. Nothing is read until Load.
    explicit Preferences(std::filesystem::path file);

    /// A store with no file, for a run that has nowhere to keep it: Save refuses with the reason.
    static Preferences InMemory(std::string reason);

    /// Reads the file. A missing file is an empty store and no error. A damaged one is renamed to
    /// `<file>.bad` (or `.bad2`, ...), the store starts empty, and the error says what was wrong.
    /// One that exists but cannot be read (no permission, not a plain file, too large) is kept:
    /// the store starts empty and refuses to save, so the player's values are not lost to it.
    Result<void> Load();

    /// Writes every value to the file now, atomically; refused (with the reason) when the file
    /// could not be read at Load or the store has no file.
    Result<void> Save();

    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    /// The stored value, or the fallback when the key is missing or holds another type.
    int GetInt(std::string_view key, int fallback = 0) const;
    float GetFloat(std::string_view key, float fallback = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const;

    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    /// True when something changed since the last Load or Save.
    bool IsDirty() const { return _dirty; }

    const std::filesystem::path& GetFile() const { return _file; }

    /// The file's text for the current values: what Save writes.
    std::string Serialize() const;

    /// Values parsed from a file's text, or what is wrong with it (line and reason).
    static Result<std::map<std::string, Value, std::less<>>> Parse(std::string_view text);

private:
    void Set(std::string_view key, Value value);

    std::filesystem::path _file;
    std::map<std::string, Value, std::less<>> _values;
    bool _dirty = false;
    std::string _saveRefusal; // why Save must not write, or empty
};

/// The process's stored preferences, in the persistent-data folder (loaded on first use).
Preferences& StoredPreferences();

} // namespace engine
