#pragma once

#include "engine/ui/Graphic.h"
#include "engine/ui/UiMesh.h"
#include "engine/ui/UiTexture.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <vector>

namespace velmora {

/// A UI graphic that fills its rect with a rectangle whose four corners are quarter circles of
/// one radius, tinted with the graphic's colour. Its texture is spread over the whole rect (lower
/// left (0, 0), upper right (1, 1)) and cut by the corners. The mesh is five quads (bottom, left,
/// centre, right and top strips) and four corner fans of SplitCount triangles each, with no
/// vertex shared between pieces: 20 + 4 x (SplitCount + 2) vertices. Changing Round or
/// SplitCount shows at the next rebuild that something else asks for.
class RoundRect final : public engine::Graphic {
public:
    float Round = 0.0f;      // corner radius, rect-local units; capped at half the width and height
    int32_t SplitCount = 10; // triangles per corner fan; 0 or less leaves the corners notched

    /// The texture set, or the renderer's white texture when none is.
    engine::UiTexture GetMainTexture() const override;

    /// Draws with the texture from the next material update, which this asks for.
    void SetMainTexture(engine::UiTexture texture);

protected:
    void OnPopulateMesh(engine::UiMesh& mesh) const override;

private:
    // Appends one axis-aligned quad: two counter-clockwise triangles.
    static void CreateRect(std::vector<engine::UiMeshVertex>& vertexes,
                           std::vector<uint32_t>& indexes, glm::u8vec4 color, glm::vec2 leftBottom,
                           glm::vec2 rightTop, glm::vec2 leftBottomUV, glm::vec2 rightTopUV);

    // Appends one fan from startDegree to endDegree (counter-clockwise from +x).
    static void CreateArc(std::vector<engine::UiMeshVertex>& vertexes,
                          std::vector<uint32_t>& indexes, glm::u8vec4 color, glm::vec2 center,
                          float radius, float startDegree, float endDegree, int32_t countSplit,
                          glm::vec2 centerUV, glm::vec2 radiusUV);

    engine::UiTexture _mainTexture;
};

} // namespace velmora
