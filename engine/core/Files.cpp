#include "engine/core/Files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <variant>

namespace engine {

namespace {

// How often a fresh temporary name is tried before giving up: a clash of 64 random bits means
// someone is guessing, not bad luck.
constexpr int TEMPORARY_NAME_ATTEMPTS = 16;

std::string OsReason(int error) {
    return std::strerror(error);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : _fd(fd) {}

    ~Descriptor() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }

    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return _fd; }

    // Closes now, so a failure to close can be reported.
    int Close() {
        const int result = ::close(_fd);
        _fd = -1;
        return result;
    }

private:
    int _fd;
};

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

template <class Bytes>
Result<Bytes> ReadPlainWhole(const std::filesystem::path& path, uint64_t maxBytes) {
    // Non-blocking, so a pipe planted under the name cannot hold the game up at open.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) {
        return Error("cannot open '{}': {}", path.string(), OsReason(errno));
    }

    struct stat status {};

    if (::fstat(file.Get(), &status) != 0) {
        return Error("cannot read '{}': {}", path.string(), OsReason(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return Error("'{}' is not a plain file", path.string());
    }
    if (static_cast<uint64_t>(status.st_size) > maxBytes) {
        return Error("'{}' is larger than {} bytes", path.string(), maxBytes);
    }
    Bytes bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return Error("cannot read '{}': {}", path.string(), OsReason(errno));
        }
        if (count == 0) {
            return bytes;
        }
        // The file may grow while it is read: the bound holds for what is read, too.
        if (bytes.size() + static_cast<size_t>(count) > maxBytes) {
            return Error("'{}' is larger than {} bytes", path.string(), maxBytes);
        }
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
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

// Writes, flushes when asked, and closes: a failure at any step is the result.
Result<void> WriteAndClose(Descriptor& file, const std::filesystem::path& path, const char* data,
                           size_t size, bool flushToDisk) {
    Result<void> result = WriteAll(file.Get(), path, data, size);
    if (result && flushToDisk && ::fsync(file.Get()) != 0) {
        result = Error("cannot flush '{}': {}", path.string(), OsReason(errno));
    }
    if (file.Close() != 0 && result) {
        result = Error("cannot close '{}': {}", path.string(), OsReason(errno));
    }
    return result;
}

Result<void> WriteWhole(const std::filesystem::path& path, const char* data, size_t size) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.Get() < 0) {
        return Error("cannot open '{}' for writing: {}", path.string(), OsReason(errno));
    }
    return WriteAndClose(file, path, data, size, false);
}

std::string RandomSuffix() {
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
        // No entropy to be had: the exclusive create below still never follows a link.
        bits = static_cast<uint64_t>(::getpid()) << 32 ^ static_cast<uint64_t>(std::time(nullptr));
    }
    return fmt::format("{:016x}", bits);
}

struct Temporary {
    std::filesystem::path Path;
    int Fd = -1;
};

// A new file beside path, under a name made for this write, or the OS's reason it could not be
// made. O_EXCL refuses any name that exists, a link included, so nothing planted there is opened.
std::variant<Temporary, int> CreateTemporaryBeside(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // Cut, so that the longest name a file may have still leaves room for the suffix.
    const std::string name = path.filename().string().substr(0, 200);
    int error = EEXIST;
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS && error == EEXIST; ++attempt) {
        const std::filesystem::path temporary =
            folder / fmt::format(".{}.{}.tmp", name, RandomSuffix());
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            return Temporary{temporary, fd};
        }
        error = errno;
    }
    return error;
}

Result<void> ReplaceAtomically(const std::filesystem::path& path, const char* data, size_t size) {
    const std::variant<Temporary, int> made = CreateTemporaryBeside(path);
    if (const int* error = std::get_if<int>(&made)) {
        return Error("cannot create a temporary file beside '{}': {}", path.string(),
                     OsReason(*error));
    }
    const Temporary* temporary = &std::get<Temporary>(made);
    Descriptor file(temporary->Fd);
    // Messages name the file being replaced: the temporary name means nothing to a reader.
    if (Result<void> written = WriteAndClose(file, path, data, size, true); !written) {
        ::unlink(temporary->Path.c_str());
        return written;
    }
    // rename replaces a link at path itself rather than writing through it.
    if (std::rename(temporary->Path.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary->Path.c_str());
        return Error("cannot replace '{}': {}", path.string(), OsReason(error));
    }
    // Make the rename itself durable: flush the folder's entry too.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() >= 0) {
        ::fsync(folderFd.Get());
    }
    return Ok();
}

} // namespace

Result<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path) {
    return ReadWhole<std::vector<uint8_t>>(path);
}

Result<std::string> ReadFileText(const std::filesystem::path& path) {
    return ReadWhole<std::string>(path);
}

Result<std::vector<uint8_t>> ReadPlainFileBytes(const std::filesystem::path& path,
                                                uint64_t maxBytes) {
    return ReadPlainWhole<std::vector<uint8_t>>(path, maxBytes);
}

Result<std::string> ReadPlainFileText(const std::filesystem::path& path, uint64_t maxBytes) {
    return ReadPlainWhole<std::string>(path, maxBytes);
}

Result<void> WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    return WriteWhole(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Result<void> WriteFile(const std::filesystem::path& path, std::string_view text) {
    return WriteWhole(path, text.data(), text.size());
}

Result<void> WriteFileAtomically(const std::filesystem::path& path, std::string_view text) {
    return ReplaceAtomically(path, text.data(), text.size());
}

Result<void> WriteFileAtomically(const std::filesystem::path& path,
                                 std::span<const uint8_t> bytes) {
    return ReplaceAtomically(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Result<std::filesystem::path> WriteNewFile(const std::filesystem::path& folder,
                                           const std::function<std::string(int attempt)>& name,
                                           int attempts, std::span<const uint8_t> bytes) {
    const std::filesystem::path first = folder / name(1);
    const std::variant<Temporary, int> made = CreateTemporaryBeside(first);
    if (const int* error = std::get_if<int>(&made)) {
        return Error("cannot create a temporary file beside '{}': {}", first.string(),
                     OsReason(*error));
    }
    const Temporary& temporary = std::get<Temporary>(made);
    Descriptor file(temporary.Fd);
    if (Result<void> written = WriteAndClose(
            file, first, reinterpret_cast<const char*>(bytes.data()), bytes.size(), true);
        !written) {
        ::unlink(temporary.Path.c_str());
        return written.Error();
    }
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const std::filesystem::path path = attempt == 1 ? first : folder / name(attempt);
        // A link fails where the name is taken: nothing is written over.
        if (::link(temporary.Path.c_str(), path.c_str()) == 0) {
            ::unlink(temporary.Path.c_str());
            return path;
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::unlink(temporary.Path.c_str());
            return Error("cannot write '{}': {}", path.string(), OsReason(error));
        }
    }
    ::unlink(temporary.Path.c_str());
    return Error("{}: every name for '{}' is taken", folder.string(), first.filename().string());
}

Result<void> CheckCanReplace(const std::filesystem::path& path) {
    const std::variant<Temporary, int> made = CreateTemporaryBeside(path);
    if (const int* error = std::get_if<int>(&made)) {
        return Error("cannot open '{}' for writing: {}", path.string(), OsReason(*error));
    }
    ::close(std::get<Temporary>(made).Fd);
    ::unlink(std::get<Temporary>(made).Path.c_str());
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
