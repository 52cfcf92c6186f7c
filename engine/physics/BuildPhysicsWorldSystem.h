#pragma once

#include "engine/ecs/Selection.h"
#include "engine/ecs/System.h"
#include "engine/ecs/World.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/PhysicsSimulation.h"
#include "engine/physics/PhysicsWorld.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

/// Keeps a persistent physics world in step with the entity world, first of the physics systems
/// (then StepPhysicsWorldSystem, ExportPhysicsWorldSystem, PhysicsFrameEndSystem; making any of
/// them makes all four). A body appears when an entity gets a Collider and goes when it loses it,
/// is disabled or is destroyed; it is dynamic while the entity has a Velocity, static without
/// one, and a child of its parent's compound cells when it is static with a Parent. Only what
/// changed is looked at: new and removed colliders, chunks written since the last update (a
/// system moving a static body, writing a dynamic body's velocity), and parents that moved.
///
/// Reads: Collider, Velocity, PhysicsMass, PhysicsDamping, GravityFactor, Position, Rotation,
/// WorldMatrix, Parent (and parents' WorldMatrix). Writes: nothing in the entity world.
/// Records: nothing. A body that cannot be made is logged once (with its entity and the field at
/// fault) and left out until its components change.
class BuildPhysicsWorldSystem final : public System {
public:
    explicit BuildPhysicsWorldSystem(const PhysicsSettings& settings = {});
    ~BuildPhysicsWorldSystem() override;

    /// The physics world. Main thread, outside this frame's physics jobs (see PhysicsSimulation).
    PhysicsWorld& GetPhysicsWorld() { return *_physics; }

    PhysicsSimulation& GetSimulation() { return *_simulation; }

    /// Called by the export system with the change version its writes carry.
    void NoteExportVersion(uint32_t version) { _exportVersion = version; }

protected:
    void OnCreate(SystemContext& context) override;

    void OnUpdate(SystemContext& context) override;

    void OnDestroy(SystemContext& context) override;

private:
    void ApplyWatchEvents(World& world);
    void ScanDynamic(uint32_t since);
    void ScanStatic(uint32_t since);
    void ScanChildren(uint32_t since);
    void MoveParents(World& world);
    void Reconcile(World& world, Entity entity);

    std::unique_ptr<PhysicsWorld> _physics;
    std::unique_ptr<PhysicsSimulation> _simulation;
    std::vector<WatchId> _watches;
    Selection _dynamic;
    Selection _static;
    Selection _children;
    uint32_t _exportVersion = 0;
    std::unordered_map<Entity, std::string> _refused; // why each was refused: logged once
    std::vector<Entity> _parents;                     // scratch
};

/// Makes the four physics systems of world (those it has not got yet), in frame order.
void CreatePhysicsSystems(World& world);

} // namespace engine
