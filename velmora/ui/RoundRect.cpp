/*
 * Builds a rounded rectangle's mesh from a cross of five quads and four corner fans, collected in
 * two local arrays and handed to the UI mesh in one call. CreateRect and CreateArc append to those
 * arrays, each taking the current vertex count as the base of its own indices, so the pieces do
 * not depend on their order. Texture coordinates use the same fractions of the rect as the
 * positions, which keeps the image continuous across the seams.
 */
#include "velmora/ui/RoundRect.h"

#include "engine/ui/UiRect.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Degrees to radians as single-precision data has always been converted.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

engine::UiMeshVertex MakeVertex(glm::vec2 position, glm::vec2 uv, glm::u8vec4 color) {
    engine::UiMeshVertex vertex; // tangent and the spare texture channels as the UI's default
    vertex.Position = {position, 0.0f};
    vertex.Normal = {0.0f, 0.0f, 1.0f};
    vertex.Color = color;
    vertex.Uv0 = uv;
    return vertex;
}

} // namespace

engine::UiTexture RoundRect::GetMainTexture() const {
    return _mainTexture.IsSet() ? _mainTexture : engine::UiTexture::White();
}

void RoundRect::SetMainTexture(engine::UiTexture texture) {
    _mainTexture = texture;
    // A new texture affects the material alone, so no mesh rebuild is asked for.
    SetMaterialDirty();
}

void RoundRect::OnPopulateMesh(engine::UiMesh& mesh) const {
    mesh.Clear();
    const engine::FloatRect rect = GetUiRect().GetRect();
    const float xMin = rect.X;
    const float yMin = rect.Y;
    const float xMax = rect.GetXMax();
    const float yMax = rect.GetYMax();
    // The cap keeps opposite corners from overlapping: a 100 by 40 rect with Round 30 gets r 20,
    // tx 0.2 and ty 0.5, and its left, centre and right quads shrink to no height.
    const float r = std::min({Round, rect.Width * 0.5f, rect.Height * 0.5f});
    // A rect without area would divide by zero here; it draws nothing anyway.
    const float tx = rect.Width > 0.0f ? r / rect.Width : 0.0f;
    const float ty = rect.Height > 0.0f ? r / rect.Height : 0.0f;
    const glm::vec2 radiusUV(tx, ty);
    const glm::u8vec4 color = engine::ToColor32(GetColor());

    std::vector<engine::UiMeshVertex> vertexes;
    std::vector<uint32_t> indexes;
    // The bottom and top strips stop r short of the sides, and the left and right strips r short
    // of the bottom and top, which leaves four r by r squares for the fans.
    CreateRect(vertexes, indexes, color, {xMin + r, yMin}, {xMax - r, yMin + r}, {tx, 0.0f},
               {1.0f - tx, ty});
    CreateRect(vertexes, indexes, color, {xMin, yMin + r}, {xMin + r, yMax - r}, {0.0f, ty},
               {tx, 1.0f - ty});
    CreateRect(vertexes, indexes, color, {xMin + r, yMin + r}, {xMax - r, yMax - r}, {tx, ty},
               {1.0f - tx, 1.0f - ty});
    CreateRect(vertexes, indexes, color, {xMax - r, yMin + r}, {xMax, yMax - r}, {1.0f - tx, ty},
               {1.0f, 1.0f - ty});
    CreateRect(vertexes, indexes, color, {xMin + r, yMax - r}, {xMax - r, yMax}, {tx, 1.0f - ty},
               {1.0f - tx, 1.0f});

    // Each fan is centred on the inner point of its corner square, and the four quarter turns go
    // round from the upper right corner to the lower right.
    CreateArc(vertexes, indexes, color, {xMax - r, yMax - r}, r, 0.0f, 90.0f, SplitCount,
              {1.0f - tx, 1.0f - ty}, radiusUV);
    CreateArc(vertexes, indexes, color, {xMin + r, yMax - r}, r, 90.0f, 180.0f, SplitCount,
              {tx, 1.0f - ty}, radiusUV);
    CreateArc(vertexes, indexes, color, {xMin + r, yMin + r}, r, 180.0f, 270.0f, SplitCount,
              {tx, ty}, radiusUV);
    CreateArc(vertexes, indexes, color, {xMax - r, yMin + r}, r, 270.0f, 360.0f, SplitCount,
              {1.0f - tx, ty}, radiusUV);

    mesh.AddIndexedTriangles(vertexes, indexes);
}

void RoundRect::CreateRect(std::vector<engine::UiMeshVertex>& vertexes,
                           std::vector<uint32_t>& indexes, glm::u8vec4 color, glm::vec2 leftBottom,
                           glm::vec2 rightTop, glm::vec2 leftBottomUV, glm::vec2 rightTopUV) {
    // Taken before the vertices are pushed, so it is the index of this quad's lower left vertex.
    // With b at 4 the triangles are 4, 5, 6 and 6, 5, 7, which share the edge from lower right to
    // upper left.
    const auto b = static_cast<uint32_t>(vertexes.size());
    for (const uint32_t offset : {0u, 1u, 2u, 2u, 1u, 3u}) {
        indexes.push_back(b + offset);
    }
    vertexes.push_back(MakeVertex(leftBottom, leftBottomUV, color));
    vertexes.push_back(
        MakeVertex({rightTop.x, leftBottom.y}, {rightTopUV.x, leftBottomUV.y}, color));
    vertexes.push_back(
        MakeVertex({leftBottom.x, rightTop.y}, {leftBottomUV.x, rightTopUV.y}, color));
    vertexes.push_back(MakeVertex(rightTop, rightTopUV, color));
}

void RoundRect::CreateArc(std::vector<engine::UiMeshVertex>& vertexes,
                          std::vector<uint32_t>& indexes, glm::u8vec4 color, glm::vec2 center,
                          float radius, float startDegree, float endDegree, int32_t countSplit,
                          glm::vec2 centerUV, glm::vec2 radiusUV) {
    const auto b = static_cast<uint32_t>(vertexes.size());
    vertexes.push_back(MakeVertex(center, centerUV, color));
    // A negative count adds the centre vertex alone, and no triangle uses it.
    if (countSplit >= 0) {
        const float start = startDegree * DEGREES_TO_RADIANS;
        // With no split the one rim vertex sits at the start angle; dividing by zero would put it
        // at NaN, which poisons anything that measures the mesh.
        const float step = countSplit > 0 ? (endDegree * DEGREES_TO_RADIANS - start)
                                                / static_cast<float>(countSplit)
                                          : 0.0f;
        // The inclusive bound makes one more rim vertex than there are triangles, the last at the
        // end angle: a quarter circle with 10 splits has steps of 9 degrees and 11 rim vertices.
        for (int32_t i = 0; i <= countSplit; ++i) {
            const float a = start + step * static_cast<float>(i);
            const float cos = std::cos(a);
            const float sin = std::sin(a);
            vertexes.push_back(
                MakeVertex({center.x + cos * radius, center.y + sin * radius},
                           {centerUV.x + radiusUV.x * cos, centerUV.y + radiusUV.y * sin}, color));
        }
    }
    // The centre is at b and the rim starts at b + 1, so the first triangle is b, b + 1, b + 2 and
    // the last ends on the final rim vertex.
    for (int32_t i = 0; i < countSplit; ++i) {
        const auto k = static_cast<uint32_t>(i);
        indexes.push_back(b);
        indexes.push_back(b + k + 1);
        indexes.push_back(b + k + 2);
    }
}

} // namespace velmora
