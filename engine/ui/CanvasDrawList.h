#pragma once

#include "engine/ui/Canvas.h"
#include "engine/ui/UiMesh.h"
#include "engine/ui/UiTexture.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <vector>

namespace engine {

/// A run of indices drawn with one texture.
struct UiDrawBatch {
    UiTexture Texture;
    uint32_t FirstIndex = 0;
    uint32_t IndexCount = 0;
};

/// Everything one root canvas draws this frame, ready for the renderer: one vertex list in world
/// space with the colours final (graphic colour times tint times group alpha), one index list, and
/// batches in draw order. Draw the batches in order, alpha-blended, without depth test or culling.
struct CanvasDrawList {
    Canvas* Source = nullptr; // good until the end of the frame
    CanvasRenderMode RenderMode = CanvasRenderMode::ScreenOverlay;
    glm::mat4 ViewProjection{1.0f}; // world to clip: screen pixels for overlays, else the camera's
    std::vector<UiMeshVertex> Vertices;
    std::vector<uint32_t> Indices;
    std::vector<UiDrawBatch> Batches; // neighbours with the same texture share a batch
};

/// The draw list of one root canvas. A world canvas without camera draws nothing.
CanvasDrawList BuildDrawList(Canvas& rootCanvas);

/// Updates the canvases (UpdateCanvases), then builds the draw list of every active root canvas,
/// back to front (Canvas::GetRootCanvases order).
std::vector<CanvasDrawList> BuildCanvasDrawLists();

} // namespace engine
