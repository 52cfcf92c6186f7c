#pragma once

#include "engine/conversion/AuthoringComponent.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

#include <memory>

namespace engine {

/// Authors how a converted object is drawn: its entity gets the RenderMesh of this mesh and
/// material. Keeps both alive for as long as the authoring object lives (its scene), so every
/// entity made from it, instances of a template included, draws with the same material object.
class RenderMeshAuthoring final : public AuthoringComponent {
public:
    RenderMeshAuthoring(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material)
        : MeshUsed(std::move(mesh))
        , MaterialUsed(std::move(material)) {}

    std::shared_ptr<Mesh> MeshUsed;
    std::shared_ptr<Material> MaterialUsed;

    void Convert(Entity entity, EntityConversion& conversion) const override;
};

} // namespace engine
