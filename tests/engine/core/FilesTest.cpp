/*
 * Reads and writes real files in a temporary folder and checks both the outcome and the exact
 * words of each failure. The atomic write gets the most attention: it must either replace the file
 * whole or leave the old one, with nothing left beside it and no link followed. Full disks are
 * imitated by a limit on file size, and odd files by real folders, pipes and links.
 */
#include "engine/core/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "tests/FileSizeLimit.h"
#include "tests/TestFolder.h"

namespace {

using testing_support::TestFolder;

// File names in the folder, sorted, because the iterator gives them in no fixed order. Tests
// compare the whole list to catch leftovers.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Files, ReadOfMissingFileNamesPathAndReason) {
    const auto read = engine::ReadFileText("/nonexistent/x.txt");
    ASSERT_FALSE(read);
    // The reason after the path is the system's own text for the error.
    EXPECT_EQ(read.Error().Message, "cannot open '/nonexistent/x.txt': No such file or directory");
}

TEST(Files, WriteIntoMissingFolderNamesPathAndReason) {
    const TestFolder folder;
    const auto path = folder / "missing/out.txt";
    const auto written = engine::WriteFile(path, std::string_view("x"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.Error().Message,
              "cannot open '" + path.string() + "' for writing: No such file or directory");
}

TEST(Files, AtomicWriteReplacesContent) {
    const TestFolder folder;
    const auto path = folder / "state.txt";
    ASSERT_TRUE(engine::WriteFileAtomically(path, "old"));
    ASSERT_TRUE(engine::WriteFileAtomically(path, "new content"));
    EXPECT_EQ(*engine::ReadFileText(path), "new content");
    // Two saves leave one name in the folder, so no temporary file stays behind.
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"state.txt"});
}

TEST(Files, AtomicWriteTakesTheLongestFileName) {
    const TestFolder folder;
    // 255 bytes is the longest name common Linux file systems take, so a temporary name made by
    // adding to this one would be refused.
    const auto path = folder / std::string(255, 'n');
    ASSERT_TRUE(engine::WriteFileAtomically(path, "fits"));
    EXPECT_EQ(*engine::ReadFileText(path), "fits");
}

TEST(Files, FailedAtomicWriteKeepsTheOldFile) {
    const TestFolder folder;
    const auto path = folder / "state.txt";
    ASSERT_TRUE(engine::WriteFileAtomically(path, "good"));
    // Declared outside the block so that the result outlives the limit, which must be lifted
    // before the checks below.
    engine::Result<void> written = engine::Ok();
    {
        // The write runs out of room half-way, as on a full disk.
        const testing_support::FileSizeLimit limit(1024);
        // 4096 bytes against a limit of 1024, so the write fails after it has begun.
        written = engine::WriteFileAtomically(path, std::string(4096, 'x'));
    }
    ASSERT_FALSE(written);
    EXPECT_EQ(written.Error().Message, "cannot write '" + path.string() + "': File too large");
    EXPECT_EQ(*engine::ReadFileText(path), "good");
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"state.txt"})
        << "the failed write leaves nothing beside the file";
}

// Someone who can write into the folder plants links, hoping the next save writes through them
// into a file of their choosing.
TEST(Files, AtomicWriteNeverWritesThroughAPlantedLink) {
    struct Plant {
        const char* Name;
        const char* LinkName; // in the folder, pointing at the victim
    };

    const Plant cases[] = {
        {"AtTheOldTemporaryName", "state.txt.tmp"},
        {"AtTheFileItself", "state.txt"},
    };
    for (const Plant& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh folder for each case, so that neither finds the other's link.
        const TestFolder folder;
        const auto victim = folder / "victim.txt";
        ASSERT_TRUE(engine::WriteFile(victim, std::string_view("precious")));
        // The link points at a file that exists, so writing through it would succeed and show up
        // as changed content.
        std::filesystem::create_symlink(victim, folder / c.LinkName);

        ASSERT_TRUE(engine::WriteFileAtomically(folder / "state.txt", "saved"));
        EXPECT_EQ(*engine::ReadFileText(victim), "precious");
        EXPECT_EQ(*engine::ReadFileText(folder / "state.txt"), "saved");
        // The save replaced the link itself with a plain file instead of following it.
        EXPECT_FALSE(std::filesystem::is_symlink(folder / "state.txt"));
    }
}

TEST(Files, PlainReadRefusesWhatIsNoPlainFileOrTooLarge) {
    const TestFolder folder;
    // One byte over the bound of 100 used below; its neighbour sits exactly on it and must be
    // read.
    ASSERT_TRUE(engine::WriteFile(folder / "big.txt", std::string(101, 'x')));
    ASSERT_TRUE(engine::WriteFile(folder / "fits.txt", std::string(100, 'x')));
    std::filesystem::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    // A link is judged by what it leads to, so this one reads like the file itself.
    std::filesystem::create_symlink(folder / "fits.txt", folder / "link");

    struct Case {
        const char* Name;
        std::filesystem::path Path;
        const char* Message; // after the path; empty when the read succeeds
    };

    const Case cases[] = {
        {"Folder", folder / "folder", "' is not a plain file"},
        // Opening a pipe with no writer would wait for one for ever.
        {"PipeWithNoWriter", folder / "pipe", "' is not a plain file"},
        {"EndlessDevice", "/dev/zero", "' is not a plain file"},
        {"OneByteTooLarge", folder / "big.txt", "' is larger than 100 bytes"},
        {"Missing", folder / "missing.txt", "': No such file or directory"},
        {"AtTheBound", folder / "fits.txt", ""},
        {"LinkToAPlainFile", folder / "link", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto read = engine::ReadPlainFileText(c.Path, 100);
        if (std::string_view(c.Message).empty()) {
            ASSERT_TRUE(read) << read.Error().Message;
            EXPECT_EQ(read->size(), 100u);
            // The checks below read an error, which a successful result does not have.
            continue;
        }
        ASSERT_FALSE(read);
        // Searches for path and reason together and leaves the words before the path open. Each
        // table message begins with the quote that closes the path.
        EXPECT_NE(read.Error().Message.find(c.Path.string() + c.Message), std::string::npos)
            << read.Error().Message;
    }
}

TEST(Files, BytesRoundTripUnchanged) {
    const TestFolder folder;
    // Zero, 255 and both line-end characters are bytes that handling as text could drop or change.
    const std::vector<uint8_t> bytes = {0, 255, '\n', '\r', 7};
    ASSERT_TRUE(engine::WriteFile(folder / "b.bin", bytes));
    EXPECT_EQ(*engine::ReadFileBytes(folder / "b.bin"), bytes);
}

} // namespace
