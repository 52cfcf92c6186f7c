#include "engine/core/Files.h"

#include <gtest/gtest.h>

TEST(Files, ReadOfMissingFileNamesPathAndReason) {
    const auto read = engine::ReadFileText("/nonexistent/x.txt");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.Error().Message, "cannot open '/nonexistent/x.txt': No such file or directory");
}
