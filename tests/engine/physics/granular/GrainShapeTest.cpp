#include "engine/physics/granular/GrainShape.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Collider;
using engine::granular::FindSurface;
using engine::granular::GrainShape;
using engine::granular::MakeGrainShape;
using engine::granular::SurfacePoint;

// A box of half extents (1, 0.5, 2) written as the hull of its corners, moved off its centre.
std::vector<glm::vec3> BoxCorners(glm::vec3 centre) {
    std::vector<glm::vec3> corners;
    for (const float x : {-1.0f, 1.0f}) {
        for (const float y : {-0.5f, 0.5f}) {
            for (const float z : {-2.0f, 2.0f}) {
                corners.push_back(centre + glm::vec3(x, y, z));
            }
        }
    }
    return corners;
}

const std::vector<glm::vec3> TETRA{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

GrainShape Make(const Collider& collider, const std::vector<glm::vec3>& hull = {}) {
    GrainShape shape;
    const std::string problem = MakeGrainShape(collider, hull, shape);
    EXPECT_TRUE(problem.empty()) << problem;
    return shape;
}

struct Outside {
    const char* Name;
    Collider Shape;
    std::vector<glm::vec3> Hull;
    glm::vec3 Point;
    glm::vec3 Normal;
    float Distance;
};

class SurfaceOfEachShape : public testing::TestWithParam<Outside> {};

// A point beside each kind of solid: the nearest surface point, its outward normal and distance.
TEST_P(SurfaceOfEachShape, IsWhereThePointIsNearest) {
    const Outside& c = GetParam();
    const GrainShape shape = Make(c.Shape, c.Hull);
    const SurfacePoint surface = FindSurface(shape, c.Point, c.Point);
    EXPECT_NEAR(surface.Distance, c.Distance, 1e-5f);
    EXPECT_NEAR(glm::distance(surface.Normal, c.Normal), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(surface.Point + surface.Normal * surface.Distance, c.Point), 0.0f,
                1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SurfaceOfEachShape,
    testing::Values(
        Outside{
            "BoxFace", Collider::MakeBox({1, 0.5f, 2}), {}, {0.2f, 0.8f, 0.1f}, {0, 1, 0}, 0.3f},
        Outside{"BoxEdge",
                Collider::MakeBox({1, 1, 1}),
                {},
                {2, 2, 0},
                glm::normalize(glm::vec3(1, 1, 0)),
                std::sqrt(2.0f)},
        Outside{"Sphere", Collider::MakeSphere(0.5f), {}, {0, 0, 2}, {0, 0, 1}, 1.5f},
        Outside{
            "CapsuleSide", Collider::MakeCapsule(0.5f, 1.0f), {}, {2, 0.7f, 0}, {1, 0, 0}, 1.5f},
        Outside{"CapsuleCap", Collider::MakeCapsule(0.5f, 1.0f), {}, {0, 3, 0}, {0, 1, 0}, 1.5f},
        Outside{"HullFace",
                Collider::MakeConvexMesh({0}),
                TETRA,
                {0.2f, 0.2f, -0.5f},
                {0, 0, -1},
                0.5f},
        Outside{"HullCorner",
                Collider::MakeConvexMesh({0}),
                TETRA,
                {-1, -1, -1},
                glm::normalize(glm::vec3(-1, -1, -1)),
                std::sqrt(3.0f)},
        Outside{"HullThatIsABox",
                Collider::MakeConvexMesh({0}),
                BoxCorners({5, 1, 0}),
                {5.2f, 1.8f, 0},
                {0, 1, 0},
                0.3f}),
    [](const auto& param) { return std::string(param.param.Name); });

// A grain that got inside a solid is sent back out of the face it came in by, not the nearest:
// across a thin sheet, the nearest face is often the far one.
TEST(GrainShape, SendsAPointBackOutOfTheFaceItCameInBy) {
    const GrainShape sheet = Make(Collider::MakeBox({2, 0.01f, 2}));
    const glm::vec3 from(0.3f, 0.05f, 0.0f);
    const SurfacePoint inside = FindSurface(sheet, {0.3f, -0.008f, 0.0f}, from);
    EXPECT_EQ(inside.Normal, glm::vec3(0, 1, 0));
    EXPECT_NEAR(inside.Distance, -0.018f, 1e-6f);
    // All the way through in one substep: still back out of the top.
    const SurfacePoint through = FindSurface(sheet, {0.3f, -0.03f, 0.0f}, from);
    EXPECT_EQ(through.Normal, glm::vec3(0, 1, 0));
    EXPECT_NEAR(through.Distance, -0.04f, 1e-6f);
    // Beside the sheet, below it, never over it: the nearest point, the bottom face.
    const SurfacePoint under = FindSurface(sheet, {0.3f, -0.03f, 0.0f}, {0.3f, -0.05f, 0.0f});
    EXPECT_EQ(under.Normal, glm::vec3(0, -1, 0));
}

TEST(GrainShape, RefusesHullsTooLargeToMeetAndNamesTheLimit) {
    std::vector<glm::vec3> ball;
    for (int i = 0; i < 100; ++i) {
        const float a = static_cast<float>(i) * 2.39996f;
        const float y = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / 100.0f;
        const float r = std::sqrt(1.0f - y * y);
        ball.emplace_back(r * std::cos(a), y, r * std::sin(a));
    }
    GrainShape shape;
    const std::string problem = MakeGrainShape(Collider::MakeConvexMesh({0}), ball, shape);
    EXPECT_NE(problem.find("at most 64 points, this one has 100"), std::string::npos) << problem;
}

} // namespace
