/*
 * Checks the random generator from fixed seeds, so a result repeats from run to run. The tests
 * cover replay of a sequence, the float draw with both ends included, and ranges of whole numbers
 * and floats.
 */
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(Random, SameSeedReplaysTheSameSequence) {
    engine::RandomGenerator a(42);
    engine::RandomGenerator b(42);
    engine::RandomGenerator other(43);
    int differences = 0;
    for (int i = 0; i < 100; ++i) {
        const uint32_t value = a.NextUInt();
        EXPECT_EQ(value, b.NextUInt());
        differences += value != other.NextUInt() ? 1 : 0;
    }
    EXPECT_GT(differences, 90);
}

TEST(Random, FloatDrawReachesBothEnds) {
    engine::RandomGenerator random(7);
    bool sawZero = false;
    bool sawOne = false;
    // Each end has a chance of 1 in 2^24 + 1 per draw; 2^28 draws miss one with odds e^-16.
    for (int i = 0; i < (1 << 28) && !(sawZero && sawOne); ++i) {
        const float value = random.NextFloat();
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
        sawZero = sawZero || value == 0.0f;
        sawOne = sawOne || value == 1.0f;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawOne);
}

TEST(Random, WholeRangeIsUniformAndExcludesItsEnd) {
    engine::RandomGenerator random(3);
    std::array<int, 6> counts{};
    for (int i = 0; i < 60'000; ++i) {
        const int value = random.Range(-2, 4);
        ASSERT_GE(value, -2);
        ASSERT_LT(value, 4);
        // Shifts the values -2..3 to the indexes 0..5. The asserts above end the test first on a
        // bad draw, which would otherwise write outside the array.
        ++counts[static_cast<size_t>(value + 2)];
    }
    for (const int count : counts) {
        // 60,000 draws over 6 values give 10,000 per value with a standard deviation of about 91,
        // so 400 leaves more than four deviations.
        EXPECT_NEAR(count, 10'000, 400);
    }
    EXPECT_EQ(random.Range(5, 5), 5);
}

TEST(Random, FloatRangeStaysWithinItsEnds) {
    engine::RandomGenerator random(9);
    for (int i = 0; i < 10'000; ++i) {
        // The larger end comes first here, so the order of the two ends must not matter.
        const float value = random.Range(2.0f, -1.0f);
        ASSERT_GE(value, -1.0f);
        ASSERT_LE(value, 2.0f);
    }
}

} // namespace
