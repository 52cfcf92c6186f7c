#include "engine/core/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace engine {

namespace {

std::string OsReason(int error) {
    return std::strerror(error);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

template <class Bytes>
Result<Bytes> ReadWhole(const std::filesystem::path& path) {
    errno = 0;
    const FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return Error("cannot open '{}': {}", path.string(), OsReason(errno));
    }
    Bytes bytes;
    char buffer[64 * 1024];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    if (std::ferror(file.get())) {
        return Error("cannot read '{}': {}", path.string(), OsReason(errno));
    }
    return bytes;
}

// Writes everything to an open descriptor, retrying short writes.
Result<void> WriteAll(int fd, const std::filesystem::path& path, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Error("cannot write '{}': {}", path.string(), OsReason(errno));
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return Ok();
}

Result<void> WriteWhole(const std::filesystem::path& path, const char* data, size_t size,
                        bool flushToDisk) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return Error("cannot open '{}' for writing: {}", path.string(), OsReason(errno));
    }
    Result<void> result = WriteAll(fd, path, data, size);
    if (result && flushToDisk && ::fsync(fd) != 0) {
        result = Error("cannot flush '{}': {}", path.string(), OsReason(errno));
    }
    if (::close(fd) != 0 && result) {
        result = Error("cannot close '{}': {}", path.string(), OsReason(errno));
    }
    return result;
}

} // namespace

Result<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path) {
    return ReadWhole<std::vector<uint8_t>>(path);
}

Result<std::string> ReadFileText(const std::filesystem::path& path) {
    return ReadWhole<std::string>(path);
}

Result<void> WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    return WriteWhole(path, reinterpret_cast<const char*>(bytes.data()), bytes.size(), false);
}

Result<void> WriteFile(const std::filesystem::path& path, std::string_view text) {
    return WriteWhole(path, text.data(), text.size(), false);
}

Result<void> WriteFileAtomically(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    if (Result<void> written = WriteWhole(temporary, text.data(), text.size(), true); !written) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return written;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return Error("cannot replace '{}': {}", path.string(), OsReason(error));
    }
    // Make the rename itself durable: flush the folder's entry too.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return Ok();
}

Result<void> EnsureFolder(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        return Error("cannot create folder '{}': {}", path.string(), error.message());
    }
    return Ok();
}

} // namespace engine
