#pragma once

#include "engine/ecs/Selection.h"
#include "engine/ecs/System.h"

namespace engine {

/// Computes world matrices each frame, after the game's systems (late in the simulation group),
/// in two parallel jobs: first the roots (WorldMatrix from Position and Rotation), then the
/// children (LocalToParent from their Position and Rotation, WorldMatrix = parent's world matrix
/// times LocalToParent). Chunks whose inputs did not change since the last update are skipped, so
/// entities at rest (stuck grains on a paper at rest) cost a check per chunk or per child.
///
/// A root with neither Position nor Rotation keeps the world matrix it was given. A child whose
/// parent is stale or has no world matrix keeps its last world pose.
///
/// Reads: Position, Rotation, Parent (of children and their ancestors), parents' WorldMatrix.
/// Writes: WorldMatrix, LocalToParent. Records: nothing.
class TransformSystem final : public System {
public:
    TransformSystem();

protected:
    void OnCreate(SystemContext& context) override;

    void OnUpdate(SystemContext& context) override;

private:
    Selection _roots;
    Selection _children;
};

} // namespace engine
