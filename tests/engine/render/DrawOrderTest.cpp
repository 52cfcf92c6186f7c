#include "engine/render/DrawOrder.h"

#include "engine/core/Random.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

struct Sight {
    const char* Name;
    glm::vec3 Eye;
    glm::vec3 Target;
};

// From above the board as in play, and from the middle of the centres: either way some centres lie
// behind the eye, so distances come with both signs.
const Sight SIGHTS[] = {
    {"FromAbove", {0.0f, 7.6f, 3.4f}, {0.0f, 0.0f, 0.35f}},
    {"AcrossTheOrigin", {0.0f, 0.0f, 0.0f}, {1.0f, 0.2f, -0.5f}},
};

class FarFirst : public testing::TestWithParam<Sight> {};

TEST_P(FarFirst, OrdersByDistanceAheadKeepingTiesInOrder) {
    const Sight& c = GetParam();
    const glm::mat4 view = glm::lookAt(c.Eye, c.Target, glm::vec3(0, 1, 0));
    engine::RandomGenerator random(7);
    std::vector<glm::mat4> matrices;
    for (int i = 0; i < 3000; ++i) {
        // A coarse grid, so many centres share a distance.
        const glm::vec3 at(random.Range(-20, 21), random.Range(-20, 21), random.Range(-20, 21));
        matrices.push_back(glm::translate(glm::mat4(1.0f), at * 0.5f));
    }
    auto ahead = [&view](const glm::mat4& m) {
        return -(view * m[3]).z;
    };
    std::vector<uint32_t> expected(matrices.size());
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
        return ahead(matrices[a]) > ahead(matrices[b]);
    });
    engine::FarFirstOrder order;
    const std::span<const uint32_t> sorted = order.Sort(view, matrices);
    ASSERT_EQ(sorted.size(), expected.size());
    EXPECT_LT(ahead(matrices[sorted.back()]), 0.0f);
    EXPECT_GT(ahead(matrices[sorted.front()]), 0.0f);
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(sorted[i], expected[i]) << "at " << i;
    }
    // Again with fewer, as the next frame: the kept buffers must not leak old entries.
    matrices.resize(5);
    EXPECT_EQ(order.Sort(view, matrices).size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Table, FarFirst, testing::ValuesIn(SIGHTS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

} // namespace
