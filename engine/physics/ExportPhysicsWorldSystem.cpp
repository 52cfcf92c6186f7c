#include "engine/physics/ExportPhysicsWorldSystem.h"

#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/World.h"
#include "engine/jobs/JobSystem.h"
#include "engine/physics/BuildPhysicsWorldSystem.h"
#include "engine/physics/StepPhysicsWorldSystem.h"
#include "engine/physics/Velocity.h"
#include "engine/transforms/Pose.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/WorldMatrix.h"

namespace engine {

ExportPhysicsWorldSystem::ExportPhysicsWorldSystem() {
    UpdateAfter<StepPhysicsWorldSystem>();
    SetAlwaysUpdate(true);
}

void ExportPhysicsWorldSystem::OnCreate(SystemContext& context) {
    CreatePhysicsSystems(context.GetWorld());
    _build = context.GetWorld().GetSystem<BuildPhysicsWorldSystem>();
}

void ExportPhysicsWorldSystem::OnUpdate(SystemContext& context) {
    const PhysicsWorld& physics = _build->GetPhysicsWorld();
    const ComponentLookup<Position> positions = context.GetLookup<Position>();
    const ComponentLookup<Rotation> rotations = context.GetLookup<Rotation>();
    const ComponentLookup<Velocity> velocities = context.GetLookup<Velocity>();
    const ComponentLookup<WorldMatrix> worlds = context.GetLookup<WorldMatrix>();
    _build->NoteExportVersion(context.GetWorld().GetChangeVersion());
    // On the main thread, right after the step: it is a copy of the moved bodies only (a settled
    // picture costs nothing here), cheaper than handing it to a worker and waiting for it.
    context.CompleteDependency();
    JobSystem::Complete(context.Dependency());
    for (const MovedBody& moved : physics.GetMovedBodies()) {
        if (Position* position = positions.TryGet(moved.Owner)) {
            position->Value = moved.Pose.Position;
        }
        if (Rotation* rotation = rotations.TryGet(moved.Owner)) {
            rotation->Value = moved.Pose.Rotation;
        }
        if (Velocity* velocity = velocities.TryGet(moved.Owner)) {
            *velocity = moved.Speed;
        }
        // Systems that read world matrices after the step (adhesion) see where the body is now,
        // not where the last transform update left it.
        if (WorldMatrix* world = worlds.TryGet(moved.Owner)) {
            world->Value = ComposePose(moved.Pose.Position, moved.Pose.Rotation);
        }
    }
}

} // namespace engine
