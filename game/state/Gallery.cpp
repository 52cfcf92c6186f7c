/*
 * Names, writes, lists and deletes the PNG pictures kept in a folder. It holds no state between
 * calls: the folder itself is the record, so List reads it afresh each time. Failures to write or
 * delete come back as a Result, while List simply returns what it could read.
 */
#include "game/state/Gallery.h"

#include "engine/core/Files.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace game {

namespace {

constexpr int MAX_SAME_NAME = 10000;

bool IsSafeNameCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass, so the multi-byte characters of a UTF-8 name stay whole; dots,
    // slashes and colons do not.
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == ' '
           || c == '-' || c == '_' || u >= 0x80;
}

} // namespace

std::string Gallery::PictureName(std::string_view stageName, const std::tm& localTime) {
    std::string stage;
    for (const char c : stageName) {
        stage.push_back(IsSafeNameCharacter(c) ? c : '_');
    }
    // A name that is only dots or spaces would be hard to find, or no name at all.
    if (std::all_of(stage.begin(), stage.end(), [](char c) { return c == ' ' || c == '_'; })) {
        // Dots are '_' by now, and all_of is also true of an empty string, so an empty name lands
        // here too.
        stage = "Picture";
    }
    // std::tm counts years from 1900 and months from 0: 126 and 11 print as 2026-12.
    return fmt::format("{} {:04}-{:02}-{:02} {:02}-{:02}-{:02}", stage, localTime.tm_year + 1900,
                       localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min,
                       localTime.tm_sec);
}

velmora::Result<std::filesystem::path> Gallery::Keep(const std::filesystem::path& folder,
                                                     std::string_view name,
                                                     std::span<const uint8_t> png) {
    if (velmora::Result<void> made = engine::EnsureFolder(folder); !made) {
        return made.Error();
    }
    return engine::WriteNewFile(
        folder,
        [name](int attempt) {
            return attempt == 1 ? fmt::format("{}.png", name)
                                : fmt::format("{} ({}).png", name, attempt);
        },
        MAX_SAME_NAME, png);
}

std::vector<std::filesystem::path> Gallery::List(const std::filesystem::path& folder) {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> found;
    std::error_code error;
    // A missing folder sets error instead of throwing, so the loop never starts and the list is
    // empty.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        // The comparison is case-sensitive, so a file ending in ".PNG" is passed over, as are
        // names starting with a dot.
        if (path.extension() != ".png" || path.filename().string().starts_with('.')
            || !it->is_regular_file(error)) {
            continue;
        }
        // The time is read once per file, so the sort compares values that cannot change under it.
        found.emplace_back(it->last_write_time(error), path);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    std::vector<std::filesystem::path> pictures;
    pictures.reserve(found.size());
    for (auto& [time, path] : found) {
        pictures.push_back(std::move(path));
    }
    return pictures;
}

velmora::Result<void> Gallery::Delete(const std::filesystem::path& picture) {
    std::error_code error;
    // remove also returns false, with no error set, when the file does not exist; that case gets
    // its own message.
    if (!std::filesystem::remove(picture, error)) {
        return velmora::Error("{}: {}", picture.string(),
                              error ? error.message() : std::string("no such picture"));
    }
    return velmora::Ok();
}

} // namespace game
