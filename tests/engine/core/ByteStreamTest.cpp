#include "engine/core/ByteStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A system that saves no fields restores from an empty block: an empty vector, whose data may be
// null. Reading nothing into it must neither fail the reader nor pass the null on.
TEST(ByteReader, ReadingNothingIntoAnEmptyBufferKeepsTheReaderWhereItWas) {
    std::vector<uint8_t> bytes;
    engine::ByteWriter(bytes).Put(uint32_t{7});
    engine::ByteReader reader(bytes);
    std::vector<uint8_t> none;
    reader.GetBytes(none);
    EXPECT_TRUE(reader.IsGood());
    EXPECT_EQ(reader.Get<uint32_t>(), 7u);
    EXPECT_TRUE(reader.IsAtEnd());

    engine::ByteReader empty{std::span<const uint8_t>()};
    empty.GetBytes(none);
    EXPECT_TRUE(empty.IsGood());
    EXPECT_TRUE(empty.IsAtEnd());
}

} // namespace
