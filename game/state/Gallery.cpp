#include "game/state/Gallery.h"

#include "engine/core/Files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

namespace game {

namespace {

constexpr int MAX_SAME_NAME = 10000;

bool IsSafeNameCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == ' '
           || c == '-' || c == '_' || u >= 0x80;
}

// Writes bytes into a new file that no one else can have opened (O_EXCL), flushed to disk.
velmora::Result<void> WriteNew(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return velmora::Error("{}: {}", file.string(), std::generic_category().message(errno));
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(file.c_str());
            return velmora::Error("{}: {}", file.string(), std::generic_category().message(error));
        }
        written += static_cast<size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    if (::close(fd) != 0 || !synced) {
        ::unlink(file.c_str());
        return velmora::Error("{}: {}", file.string(), std::generic_category().message(error));
    }
    return velmora::Ok();
}

} // namespace

std::string Gallery::PictureName(std::string_view stageName, const std::tm& localTime) {
    std::string stage;
    for (const char c : stageName) {
        stage.push_back(IsSafeNameCharacter(c) ? c : '_');
    }
    // A name that is only dots or spaces would be hard to find, or no name at all.
    if (std::all_of(stage.begin(), stage.end(), [](char c) { return c == ' ' || c == '_'; })) {
        stage = "Picture";
    }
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
    // Written beside the pictures under a name no picture has, then linked in under its own
    // name: a link fails where the name is taken, so nothing is ever written over, and the
    // picture appears whole or not at all.
    static std::atomic<uint64_t> keeping{0}; // pictures kept at once each have their own
    const std::filesystem::path temporary =
        folder / fmt::format(".keeping-{}-{}.tmp", ::getpid(), keeping.fetch_add(1));
    ::unlink(temporary.c_str()); // one left by an earlier process of the same id
    if (velmora::Result<void> written = WriteNew(temporary, png); !written) {
        return written.Error();
    }
    for (int attempt = 1; attempt <= MAX_SAME_NAME; ++attempt) {
        const std::filesystem::path picture =
            folder
            / (attempt == 1 ? fmt::format("{}.png", name)
                            : fmt::format("{} ({}).png", name, attempt));
        if (::link(temporary.c_str(), picture.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return picture;
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::unlink(temporary.c_str());
            return velmora::Error("{}: {}", picture.string(),
                                  std::generic_category().message(error));
        }
    }
    ::unlink(temporary.c_str());
    return velmora::Error("{}: every name for '{}' is taken", folder.string(), name);
}

std::vector<std::filesystem::path> Gallery::List(const std::filesystem::path& folder) {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() != ".png" || path.filename().string().starts_with('.')
            || !it->is_regular_file(error)) {
            continue;
        }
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
    if (!std::filesystem::remove(picture, error)) {
        return velmora::Error("{}: {}", picture.string(),
                              error ? error.message() : std::string("no such picture"));
    }
    return velmora::Ok();
}

} // namespace game
