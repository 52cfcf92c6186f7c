#pragma once

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Component.h"

#include <memory>

namespace engine {

/// Draws a mesh with a material at its scene object's SceneTransform (the board, the paper, the
/// shapes of test scenes). Mesh and material are shared: several drawers may hold the same ones.
/// Main thread only.
class MeshDrawer final : public Component {
public:
    MeshDrawer() = default;

    MeshDrawer(std::shared_ptr<engine::Mesh> mesh, std::shared_ptr<engine::Material> material)
        : Mesh(std::move(mesh))
        , Material(std::move(material)) {}

    std::shared_ptr<engine::Mesh> Mesh;
    std::shared_ptr<engine::Material> Material;

    /// Whether it darkens what lies below it under the key light.
    bool CastsShadows = true;
};

} // namespace engine
