/*
 * Keeps typed key-value pairs in memory and moves them to and from a checksummed, tab-separated
 * text file. Load reads the text and hands it to Parse, which accepts the whole file or nothing;
 * Save writes what Serialize builds, so those two must agree on the format. Two pieces of state
 * steer saving: a dirty flag for unsaved changes, and a refusal text that blocks Save while it is
 * set. StoredPreferences ties this to the persistent-data folder and gives callers a usable store
 * even when loading fails.
 */
#include "engine/core/Preferences.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"

#include <charconv>
#include <cstdint>
#include <system_error>
#include <vector>

namespace engine {

namespace {

// The first line names the format; the last line seals the file with the number of entries and a
// checksum of everything before it, so a file cut short by a crash is recognised as torn.
constexpr std::string_view HEADER = "sandpaper-preferences 1\n";
constexpr std::string_view SEAL = "end ";

// The cast to unsigned char keeps bytes above 127 from being sign-extended, so the hash is the
// same whether char is signed or not. The multiplication wraps modulo 2^64, which is well defined
// for unsigned numbers.
uint64_t Fnv1a(std::string_view text) {
    uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The result holds no raw tab or line break, which lets Parse cut the file at those characters
// before unescaping. The backslash is escaped as well, so a text that really contains a backslash
// followed by "t" is not read back as a tab.
std::string Escape(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Exact inverse of Escape. A lone backslash at the end or an unknown escape gives nothing, which
// makes Parse reject the file.
std::optional<std::string> Unescape(std::string_view text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
            continue;
        }
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
            case '\\':
                plain += '\\';
                break;
            case 't':
                plain += '\t';
                break;
            case 'n':
                plain += '\n';
                break;
            case 'r':
                plain += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return plain;
}

// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "12x" leaves end short of the text's end and is refused. Empty text and values out of range for
// the type are refused too.
template <class Number>
std::optional<Number> ParseNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The views point into the line's own storage and must not outlive it. Empty fields are kept, so
// an empty string value still yields three fields, and an empty line yields one.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t tab = line.find('\t'); tab != std::string_view::npos;
         tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// The one-letter types must match those Serialize writes. An unknown type, or text that does not
// fit its type such as "3.5" under "i", falls through to the empty result.
std::optional<Preferences::Value> ParseValue(std::string_view type, std::string_view text) {
    if (type == "i") {
        if (auto number = ParseNumber<int>(text)) {
            return *number;
        }
    } else if (type == "f") {
        if (auto number = ParseNumber<float>(text)) {
            return *number;
        }
    } else if (type == "s") {
        if (auto plain = Unescape(text)) {
            return *std::move(plain);
        }
    }
    return std::nullopt;
}

// Moves a damaged file out of the way under a name that no earlier damaged file holds.
std::filesystem::path SetAside(const std::filesystem::path& file) {
    std::error_code error;
    for (int attempt = 1;; ++attempt) {
        std::filesystem::path aside = file;
        aside += attempt == 1 ? ".bad" : ".bad" + std::to_string(attempt);
        // On POSIX, rename silently replaces an existing target, so the name has to be checked
        // first to keep earlier damaged files.
        if (!std::filesystem::exists(aside, error)) {
            std::filesystem::rename(file, aside, error);
            // An empty path tells Load that the rename failed.
            return error ? std::filesystem::path() : aside;
        }
    }
}

} // namespace

Preferences::Preferences(std::filesystem::path file)
    : _file(std::move(file)) {}

Preferences Preferences::InMemory(std::string reason) {
    Preferences store({});
    // Load returns early for a store without a file, before it clears this text, so the refusal
    // lasts for the store's whole life.
    store._saveRefusal = fmt::format("preferences are kept for this run only: {}", reason);
    return store;
}

Result<std::map<std::string, Preferences::Value, std::less<>>>
Preferences::Parse(std::string_view text) {
    if (!text.starts_with(HEADER)) {
        // The first 23 characters are the header without its line break, which keeps the message
        // on one line.
        return Error("line 1: not a preferences file (expected '{}')", HEADER.substr(0, 23));
    }
    // Searches from the back because a key or value may itself contain "end ". The seal comes last
    // and must start its own line, which the check below makes sure of.
    const size_t sealAt = text.rfind(SEAL);
    if (sealAt == std::string_view::npos || !text.ends_with('\n')
        || (sealAt != 0 && text[sealAt - 1] != '\n')) {
        return Error("the file is cut short (no closing 'end' line)");
    }
    // The body runs from the header up to and including the line break before the seal, the same
    // bytes Serialize hashes.
    const std::string_view body = text.substr(0, sealAt);
    const std::vector<std::string_view> seal =
        SplitTabs(text.substr(sealAt + SEAL.size(), text.size() - sealAt - SEAL.size() - 1));
    const auto count = seal.size() == 2 ? ParseNumber<size_t>(seal[0]) : std::nullopt;
    const auto checksum = seal.size() == 2 ? ParseNumber<uint64_t>(seal[1]) : std::nullopt;
    if (!count || !checksum || *checksum != Fnv1a(body)) {
        return Error("the checksum does not match: the file is damaged");
    }
    std::map<std::string, Value, std::less<>> values;
    int lineNumber = 1;
    for (size_t start = HEADER.size(); start < body.size(); ++lineNumber) {
        // The body ends in a line break, as checked above, so a match is always found here.
        const size_t end = body.find('\n', start);
        const std::string_view line = body.substr(start, end - start);
        start = end + 1;
        const std::vector<std::string_view> fields = SplitTabs(line);
        const auto key = fields.size() == 3 ? Unescape(fields[1]) : std::nullopt;
        const auto value = key ? ParseValue(fields[0], fields[2]) : std::nullopt;
        if (!value) {
            // The counter starts at 1 for the first entry, which sits on the file's second line
            // below the header, hence the added one.
            return Error("line {}: expected 'TYPE<tab>KEY<tab>VALUE' with TYPE i, f or s",
                         lineNumber + 1);
        }
        values.insert_or_assign(*key, *value);
    }
    // A repeated key overwrites its earlier value in the map, so a file with two lines for one key
    // and a count of 2 ends up with 1 entry and is refused.
    if (values.size() != *count) {
        return Error("the file holds {} entries but its last line says {}", values.size(), *count);
    }
    return values;
}

// The map iterates in key order, so equal contents give identical text however they were set. An
// int 3 under "volume" becomes the fields i, volume and 3, separated by tabs.
std::string Preferences::Serialize() const {
    std::string body(HEADER);
    for (const auto& [key, value] : _values) {
        if (const int* number = std::get_if<int>(&value)) {
            body += fmt::format("i\t{}\t{}\n", Escape(key), *number);
        } else if (const float* real = std::get_if<float>(&value)) {
            // For a float, fmt's plain "{}" writes the shortest decimal that reads back as the
            // same value, so 0.1f is stored as 0.1.
            body += fmt::format("f\t{}\t{}\n", Escape(key), *real);
        } else {
            body += fmt::format("s\t{}\t{}\n", Escape(key), Escape(std::get<std::string>(value)));
        }
    }
    const uint64_t checksum = Fnv1a(body);
    return body + fmt::format("{}{}\t{}\n", SEAL, _values.size(), checksum);
}

Result<void> Preferences::Load() {
    // Cleared before anything can fail, so each error below leaves an empty store; unsaved changes
    // are dropped.
    _values.clear();
    _dirty = false;
    if (_file.empty()) {
        return Ok();
    }
    _saveRefusal.clear();
    std::error_code error;
    const bool exists = std::filesystem::exists(_file, error);
    // Only a lookup that clearly found nothing counts as a missing file. If the lookup itself
    // failed, the read below is tried and reports the reason.
    if (!exists && !error) {
        return Ok();
    }
    Result<std::string> text = ReadPlainFileText(_file, MAX_FILE_BYTES);
    if (!text) {
        // Saving now would replace values this run could not see: keep the file as it is.
        _saveRefusal = fmt::format("preferences '{}' are not saved: the file could not be read "
                                   "({}), and saving would replace what it holds",
                                   _file.string(), text.Error().Message);
        return Error("preferences '{}' cannot be read ({}); the file is kept as it is, and this "
                     "run starts with no preferences and saves none over it",
                     _file.string(), text.Error().Message);
    }
    auto parsed = Parse(*text);
    if (parsed) {
        _values = std::move(*parsed);
        return Ok();
    }
    const std::filesystem::path aside = SetAside(_file);
    if (aside.empty()) {
        return Error("preferences '{}': {}; it could not be moved aside", _file.string(),
                     parsed.Error().Message);
    }
    return Error("preferences '{}': {}; kept as '{}', starting with no preferences", _file.string(),
                 parsed.Error().Message, aside.string());
}

Result<void> Preferences::Save() {
    if (!_saveRefusal.empty()) {
        return Error("{}", _saveRefusal);
    }
    if (_file.has_parent_path()) {
        if (Result<void> folder = EnsureFolder(_file.parent_path()); !folder) {
            return folder;
        }
    }
    Result<void> saved = WriteFileAtomically(_file, Serialize());
    // A failed write leaves the flag set, so the changes still count as unsaved and a later Save
    // can try again.
    if (saved) {
        _dirty = false;
    }
    return saved;
}

// Replaces the old value whatever its type was, and marks the store dirty even when the new value
// equals the old one.
void Preferences::Set(std::string_view key, Value value) {
    _values.insert_or_assign(std::string(key), std::move(value));
    _dirty = true;
}

void Preferences::SetInt(std::string_view key, int value) {
    Set(key, value);
}

void Preferences::SetFloat(std::string_view key, float value) {
    Set(key, value);
}

void Preferences::SetString(std::string_view key, std::string_view value) {
    Set(key, std::string(value));
}

// get_if yields null for another type, so nothing is converted: a key set with SetFloat gives the
// fallback here.
int Preferences::GetInt(std::string_view key, int fallback) const {
    const auto it = _values.find(key);
    const int* value = it == _values.end() ? nullptr : std::get_if<int>(&it->second);
    return value != nullptr ? *value : fallback;
}

float Preferences::GetFloat(std::string_view key, float fallback) const {
    const auto it = _values.find(key);
    const float* value = it == _values.end() ? nullptr : std::get_if<float>(&it->second);
    return value != nullptr ? *value : fallback;
}

std::string Preferences::GetString(std::string_view key, std::string_view fallback) const {
    const auto it = _values.find(key);
    const std::string* value =
        it == _values.end() ? nullptr : std::get_if<std::string>(&it->second);
    return value != nullptr ? *value : std::string(fallback);
}

bool Preferences::HasKey(std::string_view key) const {
    return _values.find(key) != _values.end();
}

void Preferences::DeleteKey(std::string_view key) {
    if (const auto it = _values.find(key); it != _values.end()) {
        _values.erase(it);
        _dirty = true;
    }
}

void Preferences::DeleteAll() {
    // Has to run before the clear, which would hide whether there was anything to delete. Emptying
    // an empty store is no change, but an earlier unsaved change stays marked.
    _dirty = _dirty || !_values.empty();
    _values.clear();
}

Preferences& StoredPreferences() {
    // The lambda runs once, on the first call. Either failure is logged and still gives a store
    // that works in memory.
    static Preferences preferences = [] {
        const Result<std::filesystem::path> folder = Paths::PersistentDataFolder();
        if (!folder) {
            Preferences unsaved = Preferences::InMemory(
                fmt::format("there is no folder for saved data ({})", folder.Error().Message));
            // An in-memory store refuses before touching the disk, so Save is called here just for
            // its message, and Error() is sure to hold one.
            LogWarning("Preferences", "{}", unsaved.Save().Error().Message);
            return unsaved;
        }
        Preferences loaded(*folder / "preferences.txt");
        if (Result<void> result = loaded.Load(); !result) {
            LogError("Preferences", "{}", result.Error().Message);
        }
        return loaded;
    }();
    return preferences;
}

} // namespace engine
