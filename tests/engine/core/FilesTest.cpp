#include "engine/core/Files.h"

#include <gtest/gtest.h>

#include "tests/TestFolder.h"

namespace {

using testing_support::TestFolder;

TEST(Files, ReadOfMissingFileNamesPathAndReason) {
    const auto read = engine::ReadFileText("/nonexistent/x.txt");
    ASSERT_FALSE(read);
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
    EXPECT_FALSE(std::filesystem::exists(folder / "state.txt.tmp"));
}

TEST(Files, FailedAtomicWriteKeepsTheOldFile) {
    const TestFolder folder;
    const auto path = folder / "state.txt";
    ASSERT_TRUE(engine::WriteFileAtomically(path, "good"));
    // A folder where the temporary file must go makes the write fail before the rename.
    std::filesystem::create_directory(folder / "state.txt.tmp");
    const auto written = engine::WriteFileAtomically(path, "never seen");
    ASSERT_FALSE(written);
    EXPECT_NE(written.Error().Message.find("state.txt.tmp"), std::string::npos);
    EXPECT_EQ(*engine::ReadFileText(path), "good");
}

TEST(Files, BytesRoundTripUnchanged) {
    const TestFolder folder;
    const std::vector<uint8_t> bytes = {0, 255, '\n', '\r', 7};
    ASSERT_TRUE(engine::WriteFile(folder / "b.bin", bytes));
    EXPECT_EQ(*engine::ReadFileBytes(folder / "b.bin"), bytes);
}

} // namespace
