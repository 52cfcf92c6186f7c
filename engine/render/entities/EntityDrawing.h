#pragma once

#include "engine/render/Renderer.h"

namespace engine {

class World;

/// Draws the entities of a world: every entity with a RenderMesh and a WorldMatrix, batched by
/// mesh and material (one batch per shared value, one instanced draw call each), with the world
/// matrices copied chunk by chunk into the renderer's instance buffer once per frame. Lives as long
/// as it should draw; both the renderer and the world must outlive it. Main thread only.
class EntityDrawing {
public:
    EntityDrawing(Renderer& renderer, World& world);
    ~EntityDrawing();
    EntityDrawing(const EntityDrawing&) = delete;
    EntityDrawing& operator=(const EntityDrawing&) = delete;

    /// Adds this frame's instances of the world's drawn entities (the renderer calls it).
    void Collect(InstanceSink& sink);

private:
    Renderer& _renderer;
    World& _world;
    int _source = 0;
};

} // namespace engine
