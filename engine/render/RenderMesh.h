#pragma once

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

/// The shared component that makes an entity drawn: which mesh, with which material. Entities with
/// the same value sit together in chunks and are drawn as one instanced batch. The pointers do not
/// own: whoever made the mesh and the material (a scene's authoring objects, a test) keeps them
/// alive while entities use them. Setting the material's colour recolours every entity that
/// shares it in the next frame.
struct RenderMesh {
    static constexpr bool IS_SHARED_COMPONENT = true;

    engine::Mesh* Mesh = nullptr;
    engine::Material* Material = nullptr;

    friend bool operator==(const RenderMesh&, const RenderMesh&) = default;
};

} // namespace engine
