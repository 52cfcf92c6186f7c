/*
 * Builds a glyph's mesh out of flat triangles. The setters store a value and mark the vertices
 * dirty; OnPopulateMesh later clears the mesh and draws the current shape through a Pen. Bands,
 * lines and quads all end in Pen's Triangle, which fixes the winding, and in Vertex, which maps
 * unit coordinates into the rect.
 */
#include "game/interaction/ShapeGlyph.h"

#include "engine/ui/UiRect.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace game {

namespace {

constexpr int CIRCLE_SEGMENTS = 32;

// Shapes are laid out on a unit square (0..1, y up) and scaled into the rect's largest square.
class Pen {
public:
    Pen(engine::UiMesh& mesh, const engine::FloatRect& rect, glm::u8vec4 color)
        : _mesh(mesh)
        , _color(color) {
        // The shorter side sets the scale and the rest is split evenly: a rect of 200 by 100 gives
        // a side of 100 and moves the origin 50 to the right.
        _side = std::min(rect.Width, rect.Height);
        _origin = {rect.X + (rect.Width - _side) * 0.5f, rect.Y + (rect.Height - _side) * 0.5f};
    }

    void Triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c) {
        // Counter-clockwise whatever order the corners come in.
        const glm::vec2 ab = b - a;
        const glm::vec2 ac = c - a;
        // The sign of the cross product tells the winding, and swapping two corners reverses it.
        // Corners (0,0), (0,1), (1,0) give 0 * 0 - 1 * 1 = -1, so the last two are swapped.
        const bool clockwise = ab.x * ac.y - ab.y * ac.x < 0.0f;
        const std::array<engine::UiMeshVertex, 3> corners = {Vertex(a), Vertex(clockwise ? c : b),
                                                             Vertex(clockwise ? b : c)};
        const uint32_t indices[] = {0, 1, 2};
        _mesh.AddIndexedTriangles(corners, indices);
    }

    // Splits along the diagonal from a to c, so the corners must follow one another around the
    // outline; a crossed order would fold the shape.
    void Quad(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d) {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

    // A band between two radii from one angle to another (radians, counter-clockwise from +x);
    // an inner radius of zero fills the sector.
    void Band(glm::vec2 centre, float inner, float outer, float from, float to) {
        // Detail follows the angle: a full turn gets 32 segments and a quarter turn 8, with at
        // least three for narrow bands.
        const int segments =
            std::max(3, static_cast<int>(std::ceil(CIRCLE_SEGMENTS * (to - from) / Turn())));
        for (int i = 0; i < segments; ++i) {
            // Both angles are computed from the index, not summed up, so a segment ends exactly
            // where the next one starts.
            const float a0 = from + (to - from) * static_cast<float>(i) / segments;
            const float a1 = from + (to - from) * static_cast<float>(i + 1) / segments;
            const glm::vec2 d0(std::cos(a0), std::sin(a0));
            const glm::vec2 d1(std::cos(a1), std::sin(a1));
            if (inner <= 0.0f) {
                Triangle(centre, centre + d0 * outer, centre + d1 * outer);
            } else {
                Quad(centre + d0 * inner, centre + d0 * outer, centre + d1 * outer,
                     centre + d1 * inner);
            }
        }
    }

    // A straight stroke of the width between two points.
    void Line(glm::vec2 from, glm::vec2 to, float width) {
        // The two points must differ, since a zero vector has no direction to normalise.
        const glm::vec2 along = glm::normalize(to - from);
        const glm::vec2 side = glm::vec2(-along.y, along.x) * (width * 0.5f);
        Quad(from - side, to - side, to + side, from + side);
    }

    static float Turn() { return 2.0f * std::numbers::pi_v<float>; }

private:
    engine::UiMeshVertex Vertex(glm::vec2 unit) const {
        engine::UiMeshVertex vertex;
        vertex.Position = {_origin + unit * _side, 0.0f};
        vertex.Color = _color;
        vertex.Uv0 = unit;
        return vertex;
    }

    engine::UiMesh& _mesh;
    glm::u8vec4 _color;
    glm::vec2 _origin{0.0f};
    float _side = 0.0f;
};

void DrawSpeaker(Pen& pen) {
    pen.Quad({0.10f, 0.36f}, {0.28f, 0.36f}, {0.28f, 0.64f}, {0.10f, 0.64f});
    pen.Quad({0.28f, 0.36f}, {0.50f, 0.14f}, {0.50f, 0.86f}, {0.28f, 0.64f});
}

} // namespace

void ShapeGlyph::SetShape(GlyphShape shape) {
    if (shape != _shape) {
        _shape = shape;
        SetVerticesDirty();
    }
}

void ShapeGlyph::SetThickness(float share) {
    // The lower bound keeps a ring visible: at 0 its inner and outer radius would coincide.
    _thickness = std::clamp(share, 0.01f, 1.0f);
    SetVerticesDirty();
}

void ShapeGlyph::OnPopulateMesh(engine::UiMesh& mesh) const {
    mesh.Clear();
    Pen pen(mesh, GetUiRect().GetRect(), engine::ToColor32(GetColor()));
    const glm::vec2 centre(0.5f);
    constexpr float QUARTER = std::numbers::pi_v<float> / 4.0f;
    switch (_shape) {
        case GlyphShape::Dot:
            pen.Band(centre, 0.0f, 0.5f, 0.0f, Pen::Turn());
            break;
        case GlyphShape::Ring:
            // The default thickness of 0.35 gives an inner radius of 0.325; a thickness of 1 gives
            // 0, which Band draws as a full disc.
            pen.Band(centre, 0.5f * (1.0f - _thickness), 0.5f, 0.0f, Pen::Turn());
            break;
        case GlyphShape::Bar:
            pen.Quad({0.0f, 0.32f}, {1.0f, 0.32f}, {1.0f, 0.68f}, {0.0f, 0.68f});
            break;
        case GlyphShape::Triangle:
            pen.Triangle({0.0f, 0.07f}, {1.0f, 0.07f}, {0.5f, 0.93f});
            break;
        case GlyphShape::Speaker:
            DrawSpeaker(pen);
            // Two arcs from -45 to 45 degrees, centred on the wide edge of the speaker's cone.
            pen.Band({0.50f, 0.5f}, 0.12f, 0.19f, -QUARTER, QUARTER);
            pen.Band({0.50f, 0.5f}, 0.27f, 0.34f, -QUARTER, QUARTER);
            break;
        case GlyphShape::SpeakerMuted:
            DrawSpeaker(pen);
            pen.Line({0.60f, 0.34f}, {0.90f, 0.66f}, 0.08f);
            pen.Line({0.60f, 0.66f}, {0.90f, 0.34f}, 0.08f);
            break;
    }
}

} // namespace game
