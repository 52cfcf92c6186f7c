#pragma once

#include "engine/ui/Graphic.h"
#include "engine/ui/UiMesh.h"

namespace velmora {

/// A UI graphic that draws nothing: its mesh is empty, while its rect and its pointer
/// hit-testing work as for any graphic, so it catches presses over an area without showing it.
class NoDrawCanvasRenderer final : public engine::Graphic {
protected:
    void OnPopulateMesh(engine::UiMesh& mesh) const override { mesh.Clear(); }
};

} // namespace velmora
