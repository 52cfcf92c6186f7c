/*
 * Checks, row by row, that a mesh's bounds are the smallest box holding its vertices, with each
 * axis taken separately and with no vertices or NaN coordinates as edge cases.
 */
#include "velmora/ui/MeshExtension.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

struct BoundsCase {
    const char* Name;
    std::vector<glm::vec3> Positions;
    glm::vec3 Min;
    glm::vec3 Max;
};

void PrintTo(const BoundsCase& c, std::ostream* out) {
    *out << c.Name;
}

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float LARGEST = std::numeric_limits<float>::max();

// In the NaN row y still counts, 0 to 1, though x and z of that vertex are passed over. With no
// vertices Min ends above Max, so the result can be told from a real box.
const BoundsCase CASES[] = {
    {"TwoVertices", {{1, 2, 3}, {-1, 5, 0}}, {-1, 2, 0}, {1, 5, 3}},
    {"OneVertexIsAFlatBox", {{4, -2, 7}}, {4, -2, 7}, {4, -2, 7}},
    {"EachAxisOnItsOwn", {{0, 9, -9}, {9, -9, 0}, {-9, 0, 9}}, {-9, -9, -9}, {9, 9, 9}},
    {"NaNNeverWins", {{0, 0, 0}, {NOT_A_NUMBER, 1, NOT_A_NUMBER}}, {0, 0, 0}, {0, 1, 0}},
    {"NoVerticesIsInsideOut", {}, glm::vec3(LARGEST), glm::vec3(-LARGEST)},
};

class MeshBounds : public testing::TestWithParam<BoundsCase> {};

TEST_P(MeshBounds, HoldsEveryVertexAndNothingMore) {
    const BoundsCase& c = GetParam();
    engine::Mesh mesh;
    mesh.Positions = c.Positions;
    const engine::Bounds bounds = velmora::MeshExtension::GetBounds(mesh);
    // Compared exactly, because the bounds are picked from the inputs and not calculated.
    EXPECT_EQ(bounds.Min, c.Min);
    EXPECT_EQ(bounds.Max, c.Max);
}

INSTANTIATE_TEST_SUITE_P(Table, MeshBounds, testing::ValuesIn(CASES),
                         [](const auto& tested) { return std::string(tested.param.Name); });

} // namespace
