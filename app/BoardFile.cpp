/*
 * Turns a board's bytes into a self-checking file image and back, and renames a file that must not
 * be used. SealBoard reorders the bytes into planes, compresses them behind room left for a
 * header, then fills in the header with its checksum last. OpenBoard refuses at the first check
 * that fails and allocates the board only once the header has passed. Nothing is kept between
 * calls, and only SetAside touches the disk.
 */
#include "app/BoardFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace app {

namespace {

constexpr char MARK[8] = {'S', 'N', 'D', 'B', 'O', 'A', 'R', 'D'};

// The board is mostly 4-byte values (floats, indices, versions) whose high bytes repeat from one
// value to the next: laid out byte plane by byte plane they compress to a fraction.
constexpr uint32_t FLAG_BYTE_PLANES = 1U;
constexpr size_t PLANES = 4;

struct Header {
    char Mark[8];
    uint32_t Version;
    uint32_t Flags;
    uint64_t BoardBytes;  // before compression
    uint64_t PackedBytes; // after it, following the header
    uint32_t Checksum;    // CRC-32 of the header (this field zero) and the packed bytes
    uint32_t Reserved;
};

// The header goes to disk as its raw memory, so the fields must leave no padding: 8 + 4 + 4 + 8 +
// 8 + 4 + 4 = 40. A hidden gap would also put undefined bytes under the checksum.
static_assert(sizeof(Header) == 40);

// Byte p of value i moves to position p * values + i. Ten bytes make two values: bytes 0 and 4
// come first, then 1 and 5, 2 and 6, 3 and 7, and bytes 8 and 9 stay at the end.
std::vector<uint8_t> ToPlanes(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> planes(bytes.size());
    const size_t values = bytes.size() / PLANES;
    for (size_t plane = 0; plane < PLANES; ++plane) {
        uint8_t* out = planes.data() + plane * values;
        for (size_t i = 0; i < values; ++i) {
            out[i] = bytes[i * PLANES + plane];
        }
    }
    // The 0 to 3 bytes that fill no whole value are copied as they are, so no length is lost in
    // the round trip.
    std::memcpy(planes.data() + values * PLANES, bytes.data() + values * PLANES,
                bytes.size() - values * PLANES);
    return planes;
}

std::vector<uint8_t> FromPlanes(std::span<const uint8_t> planes) {
    std::vector<uint8_t> bytes(planes.size());
    const size_t values = planes.size() / PLANES;
    for (size_t plane = 0; plane < PLANES; ++plane) {
        const uint8_t* in = planes.data() + plane * values;
        for (size_t i = 0; i < values; ++i) {
            bytes[i * PLANES + plane] = in[i];
        }
    }
    std::memcpy(bytes.data() + values * PLANES, planes.data() + values * PLANES,
                planes.size() - values * PLANES);
    return bytes;
}

uint32_t Checksum(const Header& header, std::span<const uint8_t> packed) {
    // Works on a copy with the field cleared, so sealing (field not yet set) and opening (field
    // holding the stored sum) hash the same bytes.
    Header sealed = header;
    sealed.Checksum = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(&sealed), sizeof(sealed));
    crc = crc32_z(crc, packed.data(), packed.size());
    return static_cast<uint32_t>(crc);
}

} // namespace

engine::Result<std::vector<uint8_t>> SealBoard(std::span<const uint8_t> board) {
    const std::vector<uint8_t> planes = ToPlanes(board);
    // In: the room available, the worst case for this length. Out: the bytes really written, to
    // which the resize below trims the file.
    uLongf packedSize = compressBound(static_cast<uLong>(planes.size()));
    std::vector<uint8_t> file(sizeof(Header) + packedSize);
    // Fast compression: the file is written on a worker, but a quit waits for it.
    const int status = compress2(file.data() + sizeof(Header), &packedSize, planes.data(),
                                 static_cast<uLong>(planes.size()), Z_BEST_SPEED);
    // compressBound is enough by zlib's contract; only memory can run out.
    if (status != Z_OK) {
        return engine::Error("the board cannot be compressed: {}", zError(status));
    }
    file.resize(sizeof(Header) + packedSize);
    Header header{};
    std::memcpy(header.Mark, MARK, sizeof(MARK));
    header.Version = BOARD_FILE_VERSION;
    header.Flags = FLAG_BYTE_PLANES;
    header.BoardBytes = board.size();
    header.PackedBytes = packedSize;
    // Must follow the other fields: one changed after this would no longer match the sum, and
    // OpenBoard would refuse the file.
    header.Checksum = Checksum(header, {file.data() + sizeof(Header), packedSize});
    std::memcpy(file.data(), &header, sizeof(Header));
    return file;
}

engine::Result<std::vector<uint8_t>> OpenBoard(std::span<const uint8_t> file) {
    Header header{};
    // Comes first: the copy below needs 40 bytes, and the later subtraction of the header size
    // would wrap around on a shorter file.
    if (file.size() < sizeof(Header)) {
        return engine::Error("not a board file: {} bytes is shorter than its header", file.size());
    }
    std::memcpy(&header, file.data(), sizeof(Header));
    if (std::memcmp(header.Mark, MARK, sizeof(MARK)) != 0) {
        return engine::Error("not a board file (its first bytes are not the board mark)");
    }
    // Ahead of the length and the checksum, so a file of another version is reported as that and
    // not as damaged.
    if (header.Version != BOARD_FILE_VERSION) {
        return engine::Error("a board of version {}, {} than this game's {}", header.Version,
                             header.Version > BOARD_FILE_VERSION ? "newer" : "older",
                             BOARD_FILE_VERSION);
    }
    if (header.PackedBytes != file.size() - sizeof(Header)) {
        return engine::Error("the file is cut short or too long: {} bytes after the header, "
                             "{} expected",
                             file.size() - sizeof(Header), header.PackedBytes);
    }
    const std::span<const uint8_t> packed = file.subspan(sizeof(Header));
    if (Checksum(header, packed) != header.Checksum) {
        return engine::Error("the checksum does not match: the file is damaged");
    }
    // The size is bounded before memory is allocated for it. Flags 0 and 1 pass; an unknown bit,
    // as in 2, is refused.
    if (header.BoardBytes > MAX_BOARD_BYTES || (header.Flags & ~FLAG_BYTE_PLANES) != 0) {
        return engine::Error("the board's header makes no sense (size {}, flags {})",
                             header.BoardBytes, header.Flags);
    }
    std::vector<uint8_t> board(static_cast<size_t>(header.BoardBytes));
    uLongf boardSize = static_cast<uLongf>(board.size());
    const int status =
        uncompress(board.data(), &boardSize, packed.data(), static_cast<uLong>(packed.size()));
    // Data that unpacks to more than the buffer holds gives an error status; less shows up as a
    // smaller boardSize.
    if (status != Z_OK || boardSize != board.size()) {
        return engine::Error("the board does not unpack to its size: the file is damaged");
    }
    if ((header.Flags & FLAG_BYTE_PLANES) != 0) {
        board = FromPlanes(board);
    }
    return board;
}

engine::Result<std::filesystem::path> SetAside(const std::filesystem::path& file) {
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::filesystem::path aside = file;
        aside += attempt == 1 ? ".bad" : ".bad" + std::to_string(attempt);
        // Never onto a name that is taken: no earlier file set aside is ever replaced.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            return aside;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno != EINVAL) {
            return engine::Error("{}: cannot be moved aside: {}", file.string(),
                                 std::generic_category().message(errno));
        }
        // A file system without that kind of rename: a hard link fails where the name is taken.
        if (::link(file.c_str(), aside.c_str()) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return engine::Error("{}: cannot be moved aside: {}", file.string(),
                                 std::generic_category().message(errno));
        }
        // The file has both names now. If the old one cannot be dropped, the new one is taken
        // back, so that a failed move leaves the file where it was.
        if (::unlink(file.c_str()) != 0) {
            // Kept before the second unlink, which may overwrite errno.
            const int error = errno;
            ::unlink(aside.c_str());
            return engine::Error("{}: cannot be moved aside: {}", file.string(),
                                 std::generic_category().message(error));
        }
        return aside;
    }
    return engine::Error("{}: cannot be moved aside: every '.bad' name is taken", file.string());
}

} // namespace app
