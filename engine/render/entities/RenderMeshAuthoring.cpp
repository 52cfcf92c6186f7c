/*
 * Gives the entity a RenderMesh made from raw pointers, so this object's shared pointers are what
 * keep mesh and material alive.
 */
#include "engine/render/entities/RenderMeshAuthoring.h"

#include "engine/conversion/EntityConversion.h"
#include "engine/ecs/World.h"
#include "engine/render/RenderMesh.h"

namespace engine {

void RenderMeshAuthoring::Convert(Entity entity, EntityConversion& conversion) const {
    conversion.GetWorld().AddComponent(entity, RenderMesh{MeshUsed.get(), MaterialUsed.get()});
}

} // namespace engine
