/*
 * Feeds a world's entities to the renderer as instances. The constructor registers a callback that
 * runs Collect, which walks the matching chunks and writes their world matrices into space
 * reserved in the sink; the destructor takes the callback out again.
 */
#include "engine/render/entities/EntityDrawing.h"

#include "engine/ecs/Selection.h"
#include "engine/ecs/World.h"
#include "engine/render/RenderMesh.h"
#include "engine/transforms/WorldMatrix.h"

namespace engine {

EntityDrawing::EntityDrawing(Renderer& renderer, World& world)
    : _renderer(renderer)
    , _world(world) {
    // The callback holds this object's address, which is why it must be removed before the object
    // goes.
    _source = _renderer.AddInstanceSource([this](InstanceSink& sink) { Collect(sink); });
}

EntityDrawing::~EntityDrawing() {
    _renderer.RemoveInstanceSource(_source);
}

void EntityDrawing::Collect(InstanceSink& sink) {
    _world.Select<const RenderMesh, const WorldMatrix>().ForEachChunk(
        [&sink](ChunkView& chunk, int) {
            const RenderMesh& drawn = chunk.GetShared<RenderMesh>();
            // Mesh and material are shared by the chunk, so one test covers its entities, and
            // returning skips this chunk alone.
            if (drawn.Mesh == nullptr || drawn.Material == nullptr) {
                return;
            }
            const std::span<const WorldMatrix> matrices = chunk.GetComponents<const WorldMatrix>();
            const std::span<glm::mat4> out =
                sink.Reserve(*drawn.Mesh, *drawn.Material, matrices.size());
            for (size_t i = 0; i < matrices.size(); ++i) {
                out[i] = matrices[i].Value;
            }
        });
}

} // namespace engine
