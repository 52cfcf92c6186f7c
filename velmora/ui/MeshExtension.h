#pragma once

#include "engine/render/Mesh.h"

namespace velmora {

/// Measurements of meshes. Main thread only.
class MeshExtension {
public:
    /// The smallest axis-aligned box holding every vertex position. A mesh without vertices gives
    /// the inside-out box from (largest float) to (minus largest float).
    static engine::Bounds GetBounds(const engine::Mesh& mesh);
};

} // namespace velmora
