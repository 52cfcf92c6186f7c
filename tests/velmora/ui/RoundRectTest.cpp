/*
 * Checks the mesh of a rounded rectangle: positions, texture coordinates, winding and counts.
 * Build sets size, radius and split count and returns the rebuilt mesh. The tests index straight
 * into its fixed order: five quads of four vertices (bottom strip from 0, left 4, centre 8, right
 * 12, top 16), then from 20 on four corner fans, starting at the upper right and ending at the
 * lower right, each a centre followed by SplitCount + 1 rim points. Reordering the pieces in the
 * shape therefore breaks these numbers even if it looks the same.
 */
#include "velmora/ui/RoundRect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "VelmoraUiTest.h"

namespace {

using velmora::RoundRect;

constexpr float TOLERANCE = 1e-4f;

class RoundRectTest : public testing_support::VelmoraUiTest {
protected:
    engine::Canvas& _canvas = MakeCanvas();
    engine::UiRect& _rect = engine::CreateUiObject(
        _scene, "shape", _canvas.GetUiRect(),
        engine::RectPlacement::At({0.5f, 0.5f}, {0.0f, 0.0f}, {200.0f, 100.0f}));
    RoundRect& _shape = _rect.GetSceneObject().AddComponent<RoundRect>();

    // Writing the fields does not rebuild the mesh by itself, so SetVerticesDirty has to come
    // before GetMesh. The reference is to the shape's own mesh, whose content changes with another
    // Build; copy what has to be kept.
    const engine::UiMesh& Build(glm::vec2 size, float round, int splitCount) {
        _rect.SizeDelta = size;
        _shape.Round = round;
        _shape.SplitCount = splitCount;
        _shape.SetVerticesDirty();
        return _shape.GetMesh();
    }

    // Whether any triangle of the mesh with area covers the point.
    static bool Covers(const engine::UiMesh& mesh, glm::vec2 point) {
        // Written as t + 2 < size because size() - 2 would wrap round for an empty list.
        for (size_t t = 0; t + 2 < mesh.Indices.size(); t += 3) {
            const glm::vec2 a(mesh.Vertices[mesh.Indices[t]].Position);
            const glm::vec2 b(mesh.Vertices[mesh.Indices[t + 1]].Position);
            const glm::vec2 c(mesh.Vertices[mesh.Indices[t + 2]].Position);
            // Twice the signed area of p, q, r: positive when r lies to the left of the line from
            // p to q.
            const auto side = [](glm::vec2 p, glm::vec2 q, glm::vec2 r) {
                return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
            };
            // A triangle collapsed to one point, as in the fans at radius 0, gives 0 on all three
            // sides for any point and would seem to cover everything.
            if (std::abs(side(a, b, c)) < 1e-6f) {
                continue;
            }
            // This holds for counterclockwise triangles; a point on an edge counts as covered.
            if (side(a, b, point) >= 0 && side(b, c, point) >= 0 && side(c, a, point) >= 0) {
                return true;
            }
        }
        return false;
    }

    static glm::vec2 Position(const engine::UiMesh& mesh, size_t i) {
        return glm::vec2(mesh.Vertices[i].Position);
    }
};

void ExpectNear(glm::vec2 actual, glm::vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, TOLERANCE);
    EXPECT_NEAR(actual.y, expected.y, TOLERANCE);
}

TEST_F(RoundRectTest, GivesExactlyThePiecesOfTheAlgorithm) {
    // 100 x 60 centred on its pivot, radius 10, two triangles per corner.
    const engine::UiMesh& mesh = Build({100.0f, 60.0f}, 10.0f, 2);
    // Five quads x 4 = 20, and four fans x (1 centre + 3 rim points) = 16. The 18 triangles are 5
    // x 2 + 4 x 2.
    ASSERT_EQ(mesh.Vertices.size(), 36u);
    ASSERT_EQ(mesh.Indices.size(), 3u * 18u);
    // The radius as a share of the height, 10 / 60; across the width it is 10 / 100 = 0.1.
    const float sixth = 1.0f / 6.0f;

    // Vertex 22 is the one at 45 degrees: x = 40 + 10 x 0.7071 = 47.071, and u = (47.071 + 50) /
    // 100 = 0.97071.
    const struct {
        size_t Index;
        glm::vec2 Position;
        glm::vec2 Uv;
    } expected[] = {
        // The bottom strip, corner by corner.
        {0, {-40, -30}, {0.1f, 0.0f}},
        {1, {40, -30}, {0.9f, 0.0f}},
        {2, {-40, -20}, {0.1f, sixth}},
        {3, {40, -20}, {0.9f, sixth}},
        // The centre quad.
        {8, {-40, -20}, {0.1f, sixth}},
        {11, {40, 20}, {0.9f, 1.0f - sixth}},
        // The top strip's upper-right corner.
        {19, {40, 30}, {0.9f, 1.0f}},
        // The upper-right fan: its centre, then the rim at 0, 45 and 90 degrees.
        {20, {40, 20}, {0.9f, 1.0f - sixth}},
        {21, {50, 20}, {1.0f, 1.0f - sixth}},
        {22, {47.071068f, 27.071068f}, {0.97071068f, 1.0f - sixth + sixth * 0.70710678f}},
        {23, {40, 30}, {0.9f, 1.0f}},
        // The lower-right fan ends back at +x.
        {32, {40, -20}, {0.9f, sixth}},
        {35, {50, -20}, {1.0f, sixth}},
    };

    for (const auto& e : expected) {
        SCOPED_TRACE(e.Index);
        ExpectNear(Position(mesh, e.Index), e.Position);
        ExpectNear(mesh.Vertices[e.Index].Uv0, e.Uv);
    }
    // A quad's vertices run lower left, lower right, upper left, upper right, and both of its
    // triangles turn counterclockwise.
    const uint32_t firstQuad[] = {0, 1, 2, 2, 1, 3};
    const uint32_t upperRightFan[] = {20, 21, 22, 20, 22, 23};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(mesh.Indices[i], firstQuad[i]);
        // The quads take the first 5 x 6 = 30 indices, so the fans begin at 30.
        EXPECT_EQ(mesh.Indices[30 + i], upperRightFan[i]);
    }
}

TEST_F(RoundRectTest, CountsFollowTheSplitCount) {
    // For n splits from 0 up there are 20 + 4(n + 2) vertices and 10 + 4n triangles: 10 gives 68
    // and 50. At 0 a fan has its centre and one rim point but no triangle; at -3 the centre alone
    // is left, 20 + 4 = 24.
    const struct {
        const char* Name;
        int SplitCount;
        size_t Vertices;
        int Triangles;
    } cases[] = {
        {"Default", 10, 68, 50},
        {"Chamfer", 1, 32, 14},
        {"NoSplit", 0, 28, 10},
        {"Negative", -3, 24, 10},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const engine::UiMesh& mesh = Build({200.0f, 100.0f}, 20.0f, c.SplitCount);
        EXPECT_EQ(mesh.Vertices.size(), c.Vertices);
        EXPECT_EQ(mesh.GetTriangleCount(), c.Triangles);
        for (const engine::UiMeshVertex& vertex : mesh.Vertices) {
            // Dividing by a split count of 0 could show up here as infinity or NaN, which the
            // counts cannot reveal.
            EXPECT_TRUE(std::isfinite(vertex.Position.x) && std::isfinite(vertex.Position.y));
        }
    }
}

TEST_F(RoundRectTest, ShapeCoversWhatTheRadiusLeaves) {
    // 200 x 100 from (-100, -50) to (100, 50).
    const struct {
        const char* Name;
        // A radius over half the shorter side is cut down to that half: 80 becomes 50 here.
        float Round;
        int SplitCount;
        bool CoversCorner; // (98, 48), inside any rounding of 10 or more
        bool CoversEdge;   // (99, 0), the middle of the right edge
        bool CoversCentre; // (0, 0)
    } cases[] = {
        {"SquareCornersAtZero", 0.0f, 10, true, true, true},
        {"RoundedCorners", 20.0f, 10, false, true, true},
        {"CapsuleAtHalfTheHeight", 80.0f, 10, false, true, true},
        {"NotchesWithoutSplits", 20.0f, 0, false, true, true},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const engine::UiMesh& mesh = Build({200.0f, 100.0f}, c.Round, c.SplitCount);
        // At radius 20 the corner's centre is (80, 30), and (98, 48) is about 25.5 away from it,
        // so outside the arc. Without splits the corner squares are simply left open.
        EXPECT_EQ(Covers(mesh, {98.0f, 48.0f}), c.CoversCorner);
        EXPECT_EQ(Covers(mesh, {99.0f, 0.0f}), c.CoversEdge);
        EXPECT_EQ(Covers(mesh, {0.0f, 0.0f}), c.CoversCentre);
    }
}

TEST_F(RoundRectTest, RoundZeroIsAPlainRectangle) {
    const engine::UiMesh& mesh = Build({200.0f, 100.0f}, 0.0f, 10);
    // The centre quad spans the whole rect and the whole texture.
    ExpectNear(Position(mesh, 8), {-100, -50});
    // At radius 0 the strips around the centre quad have no thickness, so its corners are those of
    // the rect.
    ExpectNear(Position(mesh, 11), {100, 50});
    ExpectNear(mesh.Vertices[8].Uv0, {0, 0});
    ExpectNear(mesh.Vertices[11].Uv0, {1, 1});
}

TEST_F(RoundRectTest, RadiusAtHalfTheHeightMakesACapsule) {
    const engine::UiMesh& mesh = Build({200.0f, 100.0f}, 80.0f, 10);
    // The left and right strips have no height.
    EXPECT_FLOAT_EQ(Position(mesh, 4).y, Position(mesh, 6).y);
    EXPECT_FLOAT_EQ(Position(mesh, 12).y, Position(mesh, 14).y);
    // The right-hand fans share their centre and sweep half a circle of radius 50 around it.
    ExpectNear(Position(mesh, 20), {50, 0});
    // 56 = 20 + 3 x 12, the centre of the lower-right fan; with 10 splits a fan has 12 vertices.
    ExpectNear(Position(mesh, 56), {50, 0});
    // 21 to 31 are the eleven rim points of the upper-right fan.
    for (size_t i = 21; i < 32; ++i) {
        EXPECT_NEAR(glm::length(Position(mesh, i) - glm::vec2(50, 0)), 50.0f, TOLERANCE);
    }
}

TEST_F(RoundRectTest, SquareWithLargeRadiusIsACircle) {
    const engine::UiMesh& mesh = Build({100.0f, 100.0f}, 70.0f, 10);
    EXPECT_FLOAT_EQ(Position(mesh, 8).x, Position(mesh, 11).x); // the centre quad has no area
    for (size_t fan = 0; fan < 4; ++fan) {
        // Radius 70 is cut to 50, half of either side, which puts the four fan centres, 20, 32, 44
        // and 56, at the origin.
        const size_t centre = 20 + fan * 12;
        ExpectNear(Position(mesh, centre), {0, 0});
        for (size_t i = centre + 1; i < centre + 12; ++i) {
            EXPECT_NEAR(glm::length(Position(mesh, i)), 50.0f, TOLERANCE);
        }
    }
}

TEST_F(RoundRectTest, SplitOfOneCutsEachCornerStraight) {
    const engine::UiMesh& mesh = Build({200.0f, 100.0f}, 20.0f, 1);
    // Upper-right fan: centre, then the ends of the right and top strips.
    ExpectNear(Position(mesh, 20), {80, 30});
    ExpectNear(Position(mesh, 21), {100, 30});
    ExpectNear(Position(mesh, 22), {80, 50});
    // The cut runs from (100, 30) to (80, 50), where x + y = 130: (95, 45) sums to 140 and is
    // outside, (88, 38) to 126 and is inside.
    EXPECT_FALSE(Covers(mesh, {95.0f, 45.0f}));
    EXPECT_TRUE(Covers(mesh, {88.0f, 38.0f}));
}

TEST_F(RoundRectTest, TextureIsLaidOverTheRectAsAWhole) {
    _rect.Pivot = {0.0f, 1.0f}; // the local rectangle starts from the pivot, wherever it is
    for (const int split : {10, 3, 0}) {
        SCOPED_TRACE(split);
        const engine::UiMesh& mesh = Build({160.0f, 90.0f}, 25.0f, split);
        for (const engine::UiMeshVertex& vertex : mesh.Vertices) {
            // With the pivot at the top left the rect spans x 0 to 160 and y -90 to 0, so u and v
            // follow from the position alone, whichever piece the vertex belongs to.
            EXPECT_NEAR(vertex.Uv0.x, vertex.Position.x / 160.0f, TOLERANCE);
            EXPECT_NEAR(vertex.Uv0.y, (vertex.Position.y + 90.0f) / 90.0f, TOLERANCE);
        }
    }
}

TEST_F(RoundRectTest, OffCentrePivotShiftsTheSameShape) {
    // A copy, because the second Build below rewrites the same mesh.
    const std::vector<engine::UiMeshVertex> centred = Build({120.0f, 80.0f}, 15.0f, 4).Vertices;
    _rect.Pivot = {1.0f, 0.0f};
    const engine::UiMesh& shifted = Build({120.0f, 80.0f}, 15.0f, 4);
    ASSERT_EQ(shifted.Vertices.size(), centred.size());
    for (size_t i = 0; i < centred.size(); ++i) {
        // Moving the pivot from the middle to the lower right shifts the shape by half its size:
        // -120 / 2 = -60 across and 80 / 2 = 40 up.
        ExpectNear(glm::vec2(shifted.Vertices[i].Position),
                   glm::vec2(centred[i].Position) + glm::vec2(-60.0f, 40.0f));
        EXPECT_EQ(shifted.Vertices[i].Uv0, centred[i].Uv0);
    }
}

TEST_F(RoundRectTest, EveryVertexCarriesTheColourAndFacesTheViewer) {
    _shape.SetColor({1.0f, 0.5f, 0.0f, 0.25f});
    const engine::UiMesh& mesh = Build({200.0f, 100.0f}, 20.0f, 3);
    // A default vertex, to compare the fields that the shape leaves alone.
    const engine::UiMeshVertex plain;
    for (const engine::UiMeshVertex& vertex : mesh.Vertices) {
        // 0.5 x 255 = 127.5 rounds to 128, and 0.25 x 255 = 63.75 to 64.
        EXPECT_EQ(vertex.Color, glm::u8vec4(255, 128, 0, 64));
        EXPECT_EQ(vertex.Normal, glm::vec3(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(vertex.Tangent, plain.Tangent);
        EXPECT_EQ(vertex.Uv1, plain.Uv1);
        EXPECT_EQ(vertex.Uv3, plain.Uv3);
    }
    for (size_t t = 0; t < mesh.Indices.size(); t += 3) {
        const glm::vec2 a(mesh.Vertices[mesh.Indices[t]].Position);
        const glm::vec2 b(mesh.Vertices[mesh.Indices[t + 1]].Position);
        const glm::vec2 c(mesh.Vertices[mesh.Indices[t + 2]].Position);
        // Triangles without area are allowed, so zero passes, and the small margin takes up
        // rounding.
        EXPECT_GE((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), -1e-3f)
            << "triangle " << t / 3 << " turns clockwise";
    }
}

TEST_F(RoundRectTest, SettingsShowAtTheNextRebuildSomethingElseAsksFor) {
    const size_t before = Build({200.0f, 100.0f}, 20.0f, 10).Vertices.size();
    // A plain field write marks nothing dirty, so the mesh keeps its 68 vertices until SetColor
    // causes a rebuild; then 2 splits give 20 + 4 x 4 = 36.
    _shape.SplitCount = 2;
    EXPECT_EQ(_shape.GetMesh().Vertices.size(), before);
    _shape.SetColor({0.5f, 0.5f, 0.5f, 1.0f}); // a change that rebuilds
    EXPECT_EQ(_shape.GetMesh().Vertices.size(), 36u);
}

TEST_F(RoundRectTest, NoTextureMeansTheWhiteOne) {
    const uint64_t version = _shape.GetMaterialVersion();
    _shape.SetMainTexture({9});
    EXPECT_EQ(_shape.GetMainTexture(), engine::UiTexture{9});
    // The version has to grow with a new texture, so that code comparing versions can notice the
    // change.
    EXPECT_GT(_shape.GetMaterialVersion(), version);
    // An empty texture reads back as the white one, so a reader of GetMainTexture gets a usable
    // texture here too.
    _shape.SetMainTexture({});
    EXPECT_EQ(_shape.GetMainTexture(), engine::UiTexture::White());
}

} // namespace
