/*
 * Flattens the graphics below a root canvas into one vertex list, one index list and texture
 * batches. BuildDrawList picks the view-projection matrix, then walks the rects in draw order and
 * appends each active graphic, already transformed to world space. Because vertices carry their
 * final position and colour, a whole batch can be drawn with the canvas's single matrix.
 * BuildCanvasDrawLists does this for each root, once the layout is current.
 */
#include "engine/ui/CanvasDrawList.h"

#include "engine/core/Screen.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiHierarchy.h"
#include "engine/ui/UiRect.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

namespace engine {

namespace {

// Overlay elements may sit a little in front of or behind the screen plane (LocalZ).
constexpr float OVERLAY_DEPTH_RANGE = 100000.0f;

glm::vec4 ToFloatColor(glm::u8vec4 color) {
    return glm::vec4(color) / 255.0f;
}

void AppendGraphic(CanvasDrawList& list, const Graphic& graphic, const UiRect& rect, float alpha) {
    glm::vec4 multiplier = graphic.GetTint();
    multiplier.a *= alpha;
    if (multiplier.a <= 0.0f) {
        return; // invisible: nothing to blend
    }
    const UiMesh& mesh = graphic.GetMesh();
    if (mesh.Indices.empty()) {
        return;
    }
    const glm::mat4 toWorld = rect.GetLocalToWorld();
    // Directions take only the upper 3x3 part, since translation must not move them; the
    // normalising below removes the rect's scale.
    const glm::mat3 turn(toWorld);
    // A mesh counts its vertices from 0, so its indices are shifted by those already in the list:
    // after 4 earlier vertices, index 2 becomes 6.
    const auto base = static_cast<uint32_t>(list.Vertices.size());
    for (UiMeshVertex vertex : mesh.Vertices) {
        vertex.Position = glm::vec3(toWorld * glm::vec4(vertex.Position, 1.0f));
        vertex.Color = ToColor32(ToFloatColor(vertex.Color) * multiplier);
        vertex.Normal = glm::normalize(turn * vertex.Normal);
        vertex.Tangent =
            glm::vec4(glm::normalize(turn * glm::vec3(vertex.Tangent)), vertex.Tangent.w);
        list.Vertices.push_back(vertex);
    }
    const UiTexture texture = graphic.GetMainTexture();
    // Only the last batch may grow. Textures A, B, A give three batches, because merging the two A
    // runs would draw the second beneath B.
    if (list.Batches.empty() || list.Batches.back().Texture != texture) {
        list.Batches.push_back({texture, static_cast<uint32_t>(list.Indices.size()), 0});
    }
    for (const uint32_t index : mesh.Indices) {
        list.Indices.push_back(base + index);
    }
    list.Batches.back().IndexCount += static_cast<uint32_t>(mesh.Indices.size());
}

} // namespace

CanvasDrawList BuildDrawList(Canvas& rootCanvas) {
    CanvasDrawList list;
    list.Source = &rootCanvas;
    list.RenderMode = rootCanvas.RenderMode;
    const std::optional<CameraProjection> camera = rootCanvas.GetCameraProjection();
    // A camera canvas without a camera falls through to the pixel projection below, matching
    // Canvas::Refresh, which places it as an overlay.
    if (rootCanvas.RenderMode != CanvasRenderMode::ScreenOverlay && camera) {
        list.ViewProjection = camera->Projection * camera->View;
    } else if (rootCanvas.RenderMode == CanvasRenderMode::World) {
        return list;
    } else {
        const glm::vec2 screen(Screen::GetSize());
        list.ViewProjection =
            glm::ortho(0.0f, screen.x, 0.0f, screen.y, -OVERLAY_DEPTH_RANGE, OVERLAY_DEPTH_RANGE);
    }
    VisitInDrawOrder(rootCanvas.GetUiRect(), [&list](UiRect& rect, const UiBranchState& state) {
        // Several graphics on one object draw in component order, later ones on top.
        for (const auto& component : rect.GetSceneObject().GetComponents()) {
            const auto* graphic = dynamic_cast<const Graphic*>(component.get());
            if (graphic != nullptr && graphic->IsActiveAndEnabled()) {
                AppendGraphic(list, *graphic, rect, state.Alpha);
            }
        }
    });
    return list;
}

std::vector<CanvasDrawList> BuildCanvasDrawLists() {
    // Must come first: the vertices below are computed from the rects' current placement.
    UpdateCanvases();
    std::vector<CanvasDrawList> lists;
    for (Canvas* root : Canvas::GetRootCanvases()) {
        lists.push_back(BuildDrawList(*root));
    }
    return lists;
}

} // namespace engine
