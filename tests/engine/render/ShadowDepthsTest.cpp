#include "engine/render/ShadowDepths.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A light looking down -z over x and y in [-2, 2], depths from z = 2 (0) to z = -2 (1), on an
// 8-texel map: 2 texels per unit, texel i covering x from -2 + i / 2.
const glm::mat4 LIGHT = glm::ortho(-2.0f, 2.0f, -2.0f, 2.0f, -2.0f, 2.0f);
constexpr int SIZE = 8;

glm::mat4 BoxAt(glm::vec3 at, float scale = 1.0f) {
    return glm::scale(glm::translate(glm::mat4(1.0f), at), glm::vec3(scale));
}

// The texels nearer than the far end, as a picture row by row from the top, '#' for drawn.
std::vector<std::string> Drawn(const engine::ShadowDepths& depths) {
    std::vector<std::string> rows;
    for (int y = depths.GetSize() - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < depths.GetSize(); ++x) {
            row += depths.At(x, y) < 1.0f ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

struct Footprint {
    const char* Name;
    glm::vec3 At;
    float HalfExtent;
    float Scale;
    std::vector<std::string> Expected;
};

const Footprint FOOTPRINTS[] = {
    {"UnitBoxCoversTwoByTwo",
     {0.0f, 0.0f, 0.0f},
     0.5f,
     1.0f,
     {"........", "........", "........", "...##...", "...##...", "........", "........",
      "........"}},
    {"ScaledBoxGrows",
     {0.0f, 0.0f, 0.0f},
     0.5f,
     2.0f,
     {"........", "........", "..####..", "..####..", "..####..", "..####..", "........",
      "........"}},
    {"TinyBoxStillMarksTheTexelUnderIt",
     {0.4f, -0.4f, 0.0f},
     0.05f,
     1.0f,
     {"........", "........", "........", "........", "....#...", "........", "........",
      "........"}},
    {"OuterTexelsStayClearAtTheEdge",
     {-1.5f, 1.5f, 0.0f},
     0.5f,
     1.0f,
     {"........", ".#......", "........", "........", "........", "........", "........",
      "........"}},
    {"BeyondTheFarPlaneIsLeftOut",
     {0.0f, 0.0f, -3.0f},
     0.5f,
     1.0f,
     {"........", "........", "........", "........", "........", "........", "........",
      "........"}},
};

class ShadowDepthsFootprint : public testing::TestWithParam<Footprint> {};

TEST_P(ShadowDepthsFootprint, BoxMarksTheTexelsItsSquareCovers) {
    const Footprint& c = GetParam();
    engine::ShadowDepths depths;
    depths.Clear(SIZE);
    const glm::mat4 box = BoxAt(c.At, c.Scale);
    depths.AddBoxes(LIGHT, glm::vec3(c.HalfExtent), {&box, 1});
    EXPECT_EQ(Drawn(depths), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ShadowDepthsFootprint, testing::ValuesIn(FOOTPRINTS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

TEST(ShadowDepths, NearestBoxWinsWhateverTheOrder) {
    const std::vector<glm::mat4> nearFirst = {BoxAt({0, 0, 1}), BoxAt({0, 0, -1})};
    const std::vector<glm::mat4> farFirst = {nearFirst[1], nearFirst[0]};
    for (const auto* boxes : {&nearFirst, &farFirst}) {
        engine::ShadowDepths depths;
        depths.Clear(SIZE);
        depths.AddBoxes(LIGHT, glm::vec3(0.5f), *boxes);
        // z = 1 lies a quarter of the way from the near plane (z = 2) to the far one.
        EXPECT_NEAR(depths.At(3, 3), 0.25f, 1e-4f);
        EXPECT_NEAR(depths.At(4, 4), 0.25f, 1e-4f);
    }
}

TEST(ShadowDepths, ClearForgetsEarlierBoxes) {
    engine::ShadowDepths depths;
    depths.Clear(SIZE);
    const glm::mat4 box = BoxAt({0, 0, 0});
    depths.AddBoxes(LIGHT, glm::vec3(0.5f), {&box, 1});
    depths.Clear(SIZE);
    EXPECT_EQ(depths.At(3, 3), 1.0f);
}

} // namespace
