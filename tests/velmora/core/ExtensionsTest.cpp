// The value extensions: float comparison, vector helpers and the float range.
#include "engine/core/Random.h"
#include "velmora/core/FloatExtension.h"
#include "velmora/core/RangeFloat.h"
#include "velmora/core/VectorExtensions.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using velmora::FloatExtension;

// The smallest positive float, 2^-149, about 1.4e-45. Same tolerates a difference of one such
// step.
constexpr float TINY = std::numeric_limits<float>::denorm_min();
constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

struct SameCase {
    const char* Name;
    float F1;
    float F2;
    bool Expected;
};

// The tolerance is absolute, so it matters only close to zero. At 2^-126 neighbouring floats lie
// 2^-149 apart, exactly one step, and count as the same; at 2^-124 they lie four steps apart and
// do not. Next to 1 the neighbour is 2^-23 away, far outside. Equal infinities need care, since
// their difference is NaN and a test on the difference alone would reject them.
const SameCase SAME_CASES[] = {
    {"EqualTenths", 0.1f, 0.1f, true},
    {"OneAndItsNeighbour", 1.0f, 1.0000001f, false},
    {"ZeroAndSmallestStep", 0.0f, 1.401298e-45f, true},
    {"SmallestStepAndZero", TINY, 0.0f, true},
    {"ZeroAndTwoSteps", 0.0f, 2.0f * TINY, false},
    {"OppositeSmallestSteps", -TINY, TINY, false},
    {"NegativeZeroAndZero", -0.0f, 0.0f, true},
    // From 2^-124 up the step is lost in the sums: only exact equality passes.
    {"NeighboursAt2PowMinus124", std::ldexp(1.0f, -124),
     std::nextafter(std::ldexp(1.0f, -124), 1.0f), false},
    {"NeighboursAt2PowMinus126", std::ldexp(1.0f, -126),
     std::nextafter(std::ldexp(1.0f, -126), 1.0f), true},
    {"Large", 1.0e30f, 1.0e30f, true},
    {"LargeNeighbours", 1.0e30f, std::nextafter(1.0e30f, INF), false},
    {"Infinities", INF, INF, true},
    {"OppositeInfinities", INF, -INF, false},
    {"NanLeft", NOT_A_NUMBER, 0.0f, false},
    {"NanRight", 0.0f, NOT_A_NUMBER, false},
    {"NanBoth", NOT_A_NUMBER, NOT_A_NUMBER, false},
};

TEST(FloatExtension, SameAcceptsOnlyOneSmallestStep) {
    for (const SameCase& c : SAME_CASES) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FloatExtension::Same(c.F1, c.F2), c.Expected);
    }
}

struct RoundCase {
    const char* Name;
    glm::vec2 Value;
    glm::ivec2 Expected;
};

// A half goes to the even neighbour: 2.5 to 2, 3.5 to 4, -1.5 to -2. Values outside the int range
// stop at its ends and NaN gives 0, where a plain cast would be undefined behaviour. 2^31 as a
// float is just past the largest int, while -2^31 fits exactly. The lowest int is written as
// -2147483647 - 1 because 2147483648 does not fit an int literal.
const RoundCase ROUND_CASES[] = {
    {"HalvesGoToEven", {2.5f, 3.5f}, {2, 4}},
    {"NegativeHalfAndBelowHalf", {-1.5f, 0.49f}, {-2, 0}},
    {"HalvesNearZero", {0.5f, -0.5f}, {0, 0}},
    {"NearestOtherwise", {2.51f, -2.49f}, {3, -2}},
    {"Whole", {-7.0f, 12.0f}, {-7, 12}},
    {"BeyondIntSaturates", {3.0e9f, -3.0e9f}, {2147483647, -2147483647 - 1}},
    {"IntBoundary", {-2147483648.0f, 2147483648.0f}, {-2147483647 - 1, 2147483647}},
    {"NanGivesZero", {NOT_A_NUMBER, 1.0f}, {0, 1}},
};

TEST(Vector2Extension, ToIntVector2RoundsHalfToEven) {
    for (const RoundCase& c : ROUND_CASES) {
        SCOPED_TRACE(c.Name);
        const glm::ivec2 rounded = velmora::Vector2Extension::ToIntVector2(c.Value);
        EXPECT_EQ(rounded.x, c.Expected.x);
        EXPECT_EQ(rounded.y, c.Expected.y);
    }
}

// The result is a.x * b.y - a.y * b.x: positive for a counter-clockwise turn from the first vector
// to the second with y pointing up, negative when the two are swapped. Parallel vectors give zero,
// here 2 * 6 - 3 * 4.
TEST(Vector2Extension, CrossIsSignedByTurn) {
    EXPECT_EQ(velmora::Vector2Extension::Cross({1.0f, 0.0f}, {0.0f, 1.0f}), 1.0f);
    EXPECT_EQ(velmora::Vector2Extension::Cross({0.0f, 1.0f}, {1.0f, 0.0f}), -1.0f);
    EXPECT_EQ(velmora::Vector2Extension::Cross({2.0f, 3.0f}, {4.0f, 6.0f}), 0.0f);
}

TEST(Vector2Extension, RatioIsWidthOverHeight) {
    EXPECT_EQ(velmora::Vector2Extension::Ratio({3.0f, 4.0f}), 0.75f);
    EXPECT_EQ(velmora::Vector2Extension::Ratio({1920.0f, 1080.0f}), 1920.0f / 1080.0f);
}

// Whole-number division would give 3 for 7 / 2 and 0 for 1080 / 1920, so the conversion to float
// has to come before the division.
TEST(IntVector2Extension, RatioDividesAsFloats) {
    EXPECT_EQ(velmora::IntVector2Extension::Ratio({7, 2}), 3.5f);
    EXPECT_EQ(velmora::IntVector2Extension::Ratio({1080, 1920}), 0.5625f);
}

TEST(Vector3Extension, MultipleIsComponentWise) {
    const glm::vec3 product =
        velmora::Vector3Extension::Multiple({1.0f, -2.0f, 3.0f}, {4.0f, 5.0f, 0.5f});
    EXPECT_EQ(product, glm::vec3(4.0f, -10.0f, 1.5f));
}

TEST(Vector2Util, HalfIsTheCentreOfAUnitRectangle) {
    const glm::vec2 centre = velmora::Vector2Util::half();
    EXPECT_EQ(centre, glm::vec2(0.5f, 0.5f));
}

// Low and High are the ends in ascending order, whichever way round the range was constructed.
struct RangeCase {
    const char* Name;
    velmora::RangeFloat Range;
    float Low;
    float High;
};

const RangeCase RANGE_CASES[] = {
    {"Default", velmora::RangeFloat(), 0.0f, 0.0f},
    {"Ordered", velmora::RangeFloat(-2.0f, 3.0f), -2.0f, 3.0f},
    {"Reversed", velmora::RangeFloat(5.0f, 1.0f), 1.0f, 5.0f},
    {"Single", velmora::RangeFloat(4.25f, 4.25f), 4.25f, 4.25f},
};

TEST(RangeFloat, RandomValueStaysWithinItsEnds) {
    for (const RangeCase& c : RANGE_CASES) {
        SCOPED_TRACE(c.Name);
        // Seeding again for each case makes its draws independent of the cases before it and the
        // same on each run.
        engine::Random::Seed(20240611);
        // Both start at the opposite end of the range, so the first draw already replaces them and
        // they then move outwards.
        float lowest = c.High;
        float highest = c.Low;
        for (int i = 0; i < 2000; ++i) {
            const float value = c.Range.RandomValue();
            ASSERT_GE(value, c.Low);
            ASSERT_LE(value, c.High);
            lowest = std::fmin(lowest, value);
            highest = std::fmax(highest, value);
        }
        // The draws spread over the range rather than sticking to one end.
        const float width = c.High - c.Low;
        // Some draw has to fall within 5% of each end. For -2 to 3 that means a lowest value of at
        // most -1.75 and a highest of at least 2.75. For a range of zero width the slack is zero
        // too, and both have to equal the single value.
        EXPECT_LE(lowest, c.Low + 0.05f * width);
        EXPECT_GE(highest, c.High - 0.05f * width);
    }
}

// The draws come from the shared generator, so seeding it again replays the same sequence.
TEST(RangeFloat, RandomValueReplaysFromTheSharedSeed) {
    const velmora::RangeFloat range(10.0f, 20.0f);
    engine::Random::Seed(7);
    const float first = range.RandomValue();
    const float second = range.RandomValue();
    engine::Random::Seed(7);
    EXPECT_EQ(range.RandomValue(), first);
    EXPECT_EQ(range.RandomValue(), second);
    // Guards the two comparisons above: a generator that returned one constant would pass them as
    // well.
    EXPECT_NE(first, second);
}

} // namespace
