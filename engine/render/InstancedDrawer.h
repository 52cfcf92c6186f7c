#pragma once

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Component.h"

#include <glm/mat4x4.hpp>

#include <memory>
#include <vector>

namespace engine {

/// Draws many copies of one mesh with one material, each at its own matrix relative to the scene
/// object's SceneTransform: one instanced batch instead of a drawer per copy (piles in test
/// scenes, scenery). Entities are drawn by the entity drawing instead. Main thread only.
class InstancedDrawer final : public Component {
public:
    std::shared_ptr<engine::Mesh> Mesh;
    std::shared_ptr<engine::Material> Material;
    std::vector<glm::mat4> Matrices; // local to the object's transform
};

} // namespace engine
