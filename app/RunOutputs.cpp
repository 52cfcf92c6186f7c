/*
 * Checks before a run that its outputs can be written, and writes them afterwards. CheckOutputs
 * turns the paths into Identity values, refuses an output that matches an input or an earlier
 * output, then asks CannotWrite about it. RunInputs builds the list of inputs for that check.
 * CannotWrite and WriteOutputFile both sort paths with IsStream, so the probe and the write choose
 * between a stream and an atomic replacement by the same rule.
 */
#include "app/RunOutputs.h"

#include "app/CommandLine.h"
#include "engine/core/Files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace app {

namespace {

using velmora::Error;
using velmora::Result;

// What makes two paths the same file: the file itself where it exists (whatever links and
// spellings lead to it), else the path with every link and dot resolved.
struct Identity {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    std::filesystem::path Resolved;

    // Two existing files match by device and inode, so hard links do too. If either is missing,
    // the resolved paths decide; an empty one means resolving failed and matches nothing.
    bool SameAs(const Identity& other) const {
        if (Exists && other.Exists) {
            return Device == other.Device && Inode == other.Inode;
        }
        return !Resolved.empty() && Resolved == other.Resolved;
    }
};

Identity IdentityOf(const std::filesystem::path& path) {
    Identity identity;

    struct stat status {};

    // stat follows links, so a link takes the identity of its target. Any failure counts as not
    // existing and leaves the resolved path to decide.
    if (::stat(path.c_str(), &status) == 0) {
        identity.Exists = true;
        identity.Device = status.st_dev;
        identity.Inode = status.st_ino;
    }
    std::error_code error;
    // Made absolute first, because weakly_canonical can leave a relative path relative when its
    // first part does not exist.
    identity.Resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error) {
        identity.Resolved.clear();
    }
    return identity;
}

// True for a device, fifo or socket, also through a link. A missing path gives false and so takes
// the atomic route.
bool IsStream(const std::filesystem::path& path) {
    struct stat status {};

    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)
           && !S_ISDIR(status.st_mode);
}

std::optional<std::string> CannotWrite(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return fmt::format("'{}' is a folder", path.string());
    }
    if (IsStream(path)) {
        // access asks without opening: opening a fifo for writing would block until a reader
        // comes.
        if (::access(path.c_str(), W_OK) != 0) {
            return fmt::format("cannot open '{}' for writing: {}", path.string(),
                               std::strerror(errno));
        }
        return std::nullopt;
    }
    if (Result<void> probe = engine::CheckCanReplace(path); !probe) {
        return probe.Error().Message;
    }
    return std::nullopt;
}

Result<void> WriteToStream(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    // Without O_CREAT, a stream that has vanished since gives an error, not a new plain file.
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return Error("cannot open '{}' for writing: {}", path.string(), std::strerror(errno));
    }
    size_t done = 0;
    // write may take only a part: if a pipe accepts 4096 of 10000 bytes, the next turn sends the
    // other 5904 from there.
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            // Kept because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return Error("cannot write '{}': {}", path.string(), std::strerror(error));
        }
        done += static_cast<size_t>(written);
    }
    if (::close(fd) != 0) {
        return Error("cannot write '{}': {}", path.string(), std::strerror(errno));
    }
    return velmora::Ok();
}

} // namespace

std::optional<OutputProblem> CheckOutputs(std::span<const OutputFile> outputs,
                                          std::span<const InputFile> inputs) {
    std::vector<std::pair<const OutputFile*, Identity>> seen;
    std::vector<Identity> read;
    for (const InputFile& input : inputs) {
        read.push_back(IdentityOf(input.Path));
    }
    for (const OutputFile& output : outputs) {
        // Neither names a file, so such outputs are left out of the comparisons and the probe.
        if (output.Path.empty() || output.Path == "-") {
            continue;
        }
        const Identity identity = IdentityOf(output.Path);
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (identity.SameAs(read[i])) {
                return OutputProblem{EXIT_USAGE, fmt::format("{}: '{}' is {}, which this run reads",
                                                             output.Flag, output.Path.string(),
                                                             inputs[i].What)};
            }
        }
        for (const auto& [earlier, earlierIdentity] : seen) {
            if (identity.SameAs(earlierIdentity)) {
                return OutputProblem{EXIT_USAGE,
                                     fmt::format("{}: '{}' is also the {} file", output.Flag,
                                                 output.Path.string(), earlier->Flag)};
            }
        }
        if (std::optional<std::string> problem = CannotWrite(output.Path)) {
            return OutputProblem{EXIT_DATA, fmt::format("{}: {}", output.Flag, *problem)};
        }
        seen.emplace_back(&output, identity);
    }
    return std::nullopt;
}

std::vector<InputFile> RunInputs(const std::filesystem::path& stagesFolder,
                                 const std::filesystem::path& fontFile,
                                 const std::filesystem::path& script) {
    std::vector<InputFile> inputs;
    if (!script.empty()) {
        inputs.push_back({"the input script (--input)", script});
    }
    std::error_code error;
    // With the error code, a folder that cannot be opened adds no inputs instead of throwing.
    // Subfolders are not entered.
    for (const auto& entry : std::filesystem::directory_iterator(stagesFolder, error)) {
        if (entry.is_regular_file(error)) {
            inputs.push_back(
                {fmt::format("'{}' of the stages folder", entry.path().filename().string()),
                 entry.path()});
        }
    }
    if (!fontFile.empty()) {
        inputs.push_back({"the font file", fontFile});
    }
    return inputs;
}

Result<void> WriteOutputFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                             std::ostream& out) {
    if (path == "-") {
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return velmora::Ok();
    }
    // Must come before the atomic write, whose rename would put a plain file in place of the
    // device.
    if (IsStream(path)) {
        return WriteToStream(path, bytes);
    }
    return engine::WriteFileAtomically(path, bytes);
}

} // namespace app
