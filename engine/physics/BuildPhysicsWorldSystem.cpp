/*
 * Keeps the bodies of the physics world in step with the entities' components. Each update first
 * moves the known parents, then handles the component watch events, then scans the chunks that
 * changed since the last update. Watch events and differing rows all end in Reconcile, which has
 * Describe work out what the entity asks for now and then updates, replaces, removes or refuses
 * its body. The BodyDesc that the physics world holds for a body is the yardstick for what
 * changed, and _refused holds the last problem logged for an entity.
 */
#include "engine/physics/BuildPhysicsWorldSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/ChunkView.h"
#include "engine/ecs/EntityMarks.h"
#include "engine/physics/Collider.h"
#include "engine/physics/ExportPhysicsWorldSystem.h"
#include "engine/physics/GravityFactor.h"
#include "engine/physics/PhysicsDamping.h"
#include "engine/physics/PhysicsFrameEndSystem.h"
#include "engine/physics/PhysicsMass.h"
#include "engine/physics/StepPhysicsWorldSystem.h"
#include "engine/physics/Velocity.h"
#include "engine/transforms/Parent.h"
#include "engine/transforms/Pose.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/WorldMatrix.h"

#include <span>
#include <string>

namespace engine {

namespace {

// Only translation and rotation reach the body; BodyPose has no place for scale.
BodyPose FromMatrix(const glm::mat4& matrix) {
    const Pose pose = DecomposePose(matrix);
    return {pose.Translation, pose.Rotation};
}

// Position and Rotation (each where present), else the world matrix, else the origin.
BodyPose PoseOf(const Position* position, const Rotation* rotation, const WorldMatrix* world) {
    // The matrix counts only when both components are missing: an entity with a Rotation but no
    // Position sits at the origin, even if its WorldMatrix says otherwise.
    if (position == nullptr && rotation == nullptr && world != nullptr) {
        return FromMatrix(world->Value);
    }
    return {position != nullptr ? position->Value : glm::vec3(0.0f),
            rotation != nullptr ? rotation->Value : Rotation{}.Value};
}

BodyPose PoseOf(World& world, Entity entity) {
    return PoseOf(world.TryGet<const Position>(entity), world.TryGet<const Rotation>(entity),
                  world.TryGet<const WorldMatrix>(entity));
}

// An optional component that the chunk lacks comes as an empty span; null then tells PoseOf that
// it is absent.
template <class T>
const T* At(std::span<const T> values, size_t row) {
    return values.empty() ? nullptr : &values[row];
}

// What an entity asks of the physics world now.
struct Wanted {
    // None and Refused both leave the entity without a body, but only Refused is logged.
    enum class Kind {
        None,
        Dynamic,
        Static,
        Child,
        Refused
    };

    Kind What = Kind::None;
    BodyDesc Desc;
    // Parent and ParentPose are filled only for Child, whose Desc.Pose is then in the parent's
    // space; for the other kinds the pose is in world space.
    Entity Parent;
    BodyPose ParentPose;
    std::string Problem;
};

// Expects wanted to carry the owner and shape already. Mass, damping and gravity factor keep
// BodyDesc's defaults where the entity lacks the component.
Wanted DescribeDynamic(World& world, Entity entity, Wanted wanted, const Velocity& velocity) {
    wanted.What = Wanted::Kind::Dynamic;
    BodyDesc& desc = wanted.Desc;
    desc.Motion = BodyMotion::Dynamic;
    desc.Speed = velocity;
    const Position* position = world.TryGet<const Position>(entity);
    if (position == nullptr) {
        wanted.What = Wanted::Kind::Refused;
        wanted.Problem = "a dynamic body needs a Position for the step to move";
        return wanted;
    }
    desc.Pose = PoseOf(position, world.TryGet<const Rotation>(entity), nullptr);
    if (const PhysicsMass* mass = world.TryGet<const PhysicsMass>(entity)) {
        desc.Mass = *mass;
    }
    if (const PhysicsDamping* damping = world.TryGet<const PhysicsDamping>(entity)) {
        desc.Damping = *damping;
    }
    if (const GravityFactor* gravity = world.TryGet<const GravityFactor>(entity)) {
        desc.GravityFactor = gravity->Value;
    }
    return wanted;
}

// Reads the entity's present state only, and changes nothing. Velocity is looked at before the
// parent link, so it alone decides whether a body is dynamic.
Wanted Describe(World& world, Entity entity) {
    Wanted wanted;
    wanted.Desc.Owner = entity;
    // These leave Kind::None, so disabling an entity destroys its body and enabling it again makes
    // a new one.
    if (!world.Exists(entity) || world.Has<TemplateMark>(entity)
        || world.Has<DisabledMark>(entity)) {
        return wanted;
    }
    const Collider* collider = world.TryGet<const Collider>(entity);
    if (collider == nullptr) {
        return wanted;
    }
    wanted.Desc.Shape = *collider;
    const Parent* parent = world.TryGet<const Parent>(entity);
    // A Parent component with a null link counts as no parent, so such an entity may still be
    // dynamic or plainly static.
    const bool hasParent = parent != nullptr && !parent->Value.IsNull();
    if (const Velocity* velocity = world.TryGet<const Velocity>(entity)) {
        if (hasParent) {
            wanted.What = Wanted::Kind::Refused;
            wanted.Problem = "a dynamic body cannot have a parent link (remove its Velocity to "
                             "make it ride with its parent)";
            return wanted;
        }
        return DescribeDynamic(world, entity, std::move(wanted), *velocity);
    }
    const WorldMatrix* parentWorld =
        hasParent ? world.TryGet<const WorldMatrix>(parent->Value) : nullptr;
    // A child body needs a parent pose to start from, so a parent without a WorldMatrix makes this
    // a static body instead.
    if (parentWorld != nullptr && !collider->IsTrigger()) {
        wanted.What = Wanted::Kind::Child;
        // No world matrix is passed, since this pose is relative to the parent: a child with
        // neither Position nor Rotation sits exactly on its parent.
        wanted.Desc.Pose = PoseOf(world.TryGet<const Position>(entity),
                                  world.TryGet<const Rotation>(entity), nullptr);
        wanted.Parent = parent->Value;
        wanted.ParentPose = FromMatrix(parentWorld->Value);
        return wanted;
    }
    // A parented trigger (or a child whose parent is gone) stays where its world matrix puts it.
    wanted.What = Wanted::Kind::Static;
    const WorldMatrix* own = world.TryGet<const WorldMatrix>(entity);
    // Under a parent, Position and Rotation are local, so the entity's own WorldMatrix goes first.
    // Without one it is the other way round, and PoseOf prefers the components.
    wanted.Desc.Pose = hasParent && own != nullptr ? FromMatrix(own->Value) : PoseOf(world, entity);
    return wanted;
}

// Compares what UpdateBody cannot change in place; false makes Reconcile destroy the body and make
// another. Pose and speed are left out on purpose, or each move would cost a new body.
bool SameBody(const PhysicsWorld& physics, BodyHandle body, const Wanted& wanted) {
    const BodyDesc& have = physics.GetDesc(body);
    const bool isChild = !physics.GetParent(body).IsNull();
    if (!(have.Shape == wanted.Desc.Shape)) {
        return false;
    }
    switch (wanted.What) {
        case Wanted::Kind::Child:
            return isChild && physics.GetParent(body) == wanted.Parent;
        case Wanted::Kind::Static:
            // A child body whose entity lost its parent link fails here, because isChild is still
            // true, and is rebuilt as a free static body.
            return !isChild && have.Motion == BodyMotion::Static;
        case Wanted::Kind::Dynamic:
            return have.Motion == BodyMotion::Dynamic && have.Mass == wanted.Desc.Mass
                   && have.Damping == wanted.Desc.Damping
                   && have.GravityFactor == wanted.Desc.GravityFactor;
        default:
            return false;
    }
}

// Takes up what a system wrote into a body that stays the same body.
void UpdateBody(PhysicsWorld& physics, BodyHandle body, const Wanted& wanted) {
    // Call only after SameBody returned true, as shape, mass and the like are not taken up here.
    const BodyDesc& have = physics.GetDesc(body);
    const BodyDesc& want = wanted.Desc;
    switch (wanted.What) {
        case Wanted::Kind::Dynamic:
            if (!(have.Pose == want.Pose) || !(have.Speed == want.Speed)) {
                physics.SetDynamicState(body, want.Pose, want.Speed);
            }
            break;
        case Wanted::Kind::Static:
            // Setting a static body's pose makes it move as a kinematic body, so a pose that is
            // already in place is not set again.
            if (!(have.Pose == want.Pose)) {
                physics.SetStaticPose(body, want.Pose);
            }
            break;
        case Wanted::Kind::Child:
            if (!(have.Pose == want.Pose)) {
                physics.SetChildPose(body, want.Pose);
            }
            break;
        default:
            break;
    }
}

// Logs a refusal unless the same one was logged for the entity already.
void NoteRefusal(std::unordered_map<Entity, std::string>& refused, Entity entity,
                 const std::string& message) {
    // The first refusal inserts an empty string, which differs from the message and so lets it be
    // logged. A different problem later replaces the text and is logged too.
    std::string& last = refused[entity];
    if (last != message) {
        LogError("Physics", "{}", message);
        last = message;
    }
}

void MakeBody(PhysicsWorld& physics, std::unordered_map<Entity, std::string>& refused,
              const Wanted& wanted) {
    const Result<BodyHandle> made =
        wanted.What == Wanted::Kind::Child
            ? physics.CreateChildBody(wanted.Desc, wanted.Parent, wanted.ParentPose)
            : physics.CreateBody(wanted.Desc);
    if (made) {
        // Forgetting the old refusal lets the same problem be reported afresh if it comes back
        // after the body was sound.
        refused.erase(wanted.Desc.Owner);
        return;
    }
    NoteRefusal(refused, wanted.Desc.Owner, made.Error().Message);
}

} // namespace

// OnCreate calls this as well, so the first line then asks for the very system being created;
// GetOrCreateSystem has to find it by that time, or the two would call each other without end.
void CreatePhysicsSystems(World& world) {
    world.GetOrCreateSystem<BuildPhysicsWorldSystem>();
    world.GetOrCreateSystem<StepPhysicsWorldSystem>();
    world.GetOrCreateSystem<ExportPhysicsWorldSystem>();
    world.GetOrCreateSystem<PhysicsFrameEndSystem>();
}

// The simulation is built on *_physics, so the class must declare _physics before _simulation:
// members are initialized in the order of declaration.
BuildPhysicsWorldSystem::BuildPhysicsWorldSystem(const PhysicsSettings& settings)
    : _physics(std::make_unique<PhysicsWorld>(settings))
    , _simulation(std::make_unique<PhysicsSimulation>(*_physics)) {
    // Bodies go when their entities go, even in a frame with no collider left.
    SetAlwaysUpdate(true);
}

BuildPhysicsWorldSystem::~BuildPhysicsWorldSystem() = default;

void BuildPhysicsWorldSystem::OnCreate(SystemContext& context) {
    World& world = context.GetWorld();
    CreatePhysicsSystems(world);
    // The scans visit only entities that have a Collider, so one that lost it, or is gone, reaches
    // Reconcile through these watches alone.
    _watches = {world.WatchComponent<Collider>(), world.WatchComponent<Velocity>(),
                world.WatchComponent<Parent>(), world.WatchComponent<DisabledMark>()};
    // The three selections do not overlap: Velocity puts an entity here even when it has a Parent,
    // so that Describe can refuse it, and Parent splits the rest into _static and _children.
    _dynamic = context.Select<const Collider, const Velocity>()
                   .Optional<const Position, const Rotation, const PhysicsMass,
                             const PhysicsDamping, const GravityFactor>();
    _static = context.Select<const Collider>()
                  .Without<Velocity, Parent>()
                  .Optional<const Position, const Rotation, const WorldMatrix>();
    _children = context.Select<const Collider, const Parent>()
                    .Without<Velocity>()
                    .Optional<const Position, const Rotation, const WorldMatrix>();
}

void BuildPhysicsWorldSystem::OnDestroy(SystemContext& context) {
    (void)context;
    _simulation->Complete();
}

void BuildPhysicsWorldSystem::OnUpdate(SystemContext& context) {
    World& world = context.GetWorld();
    _simulation->BeginFrame();
    const uint32_t since = context.GetLastUpdateVersion();
    // Parents first: children made below join cells already where their parents are.
    MoveParents(world);
    ApplyWatchEvents(world);
    ScanDynamic(since);
    ScanStatic(since);
    ScanChildren(since);
}

// The kind of event does not matter, because Reconcile goes by the state the entity has now. A
// Collider added and removed again before this update simply ends with no body.
void BuildPhysicsWorldSystem::ApplyWatchEvents(World& world) {
    for (const WatchId watch : _watches) {
        for (const ComponentEvent& event : world.GetWatchEvents(watch)) {
            Reconcile(world, event.Target);
        }
        // Cleared only after the loop over them, so the next update does not go through the same
        // events again.
        world.ClearWatchEvents(watch);
    }
}

void BuildPhysicsWorldSystem::MoveParents(World& world) {
    _physics->GetParents(_parents);
    for (const Entity parent : _parents) {
        const WorldMatrix* matrix = world.TryGet<const WorldMatrix>(parent);
        if (matrix == nullptr) {
            continue; // a parent that went leaves its children where they were
        }
        const BodyPose pose = FromMatrix(matrix->Value);
        const BodyPose* have = _physics->FindParentPose(parent);
        // A parent at rest is left alone; only a pose that differs from the stored one is passed
        // on.
        if (have != nullptr && !(*have == pose)) {
            _physics->SetParentPose(parent, pose);
        }
    }
}

void BuildPhysicsWorldSystem::ScanDynamic(uint32_t since) {
    World& world = GetWorld();
    // The export's own writes are not news; a system's writes after it are.
    const uint32_t stateSince = std::max(since, _exportVersion);
    _dynamic.ForEachChunk([&](ChunkView& chunk, int) {
        // Changes to shape, mass, damping or gravity count from the last update, not from the
        // export, and send the chunk's every row to Reconcile.
        const bool reshaped = chunk.DidStructureChange(since) || chunk.DidChange<Collider>(since)
                              || chunk.DidChange<PhysicsMass>(since)
                              || chunk.DidChange<PhysicsDamping>(since)
                              || chunk.DidChange<GravityFactor>(since);
        // With a last update at version 40 and an export at 45, a Position written at 43 is passed
        // over here and one written at 47 is seen.
        const bool written = chunk.DidChange<Position>(stateSince)
                             || chunk.DidChange<Rotation>(stateSince)
                             || chunk.DidChange<Velocity>(stateSince);
        if (!reshaped && !written) {
            return;
        }
        const std::span<const Entity> entities = chunk.GetEntities();
        const auto positions = chunk.GetComponents<const Position>();
        const auto rotations = chunk.GetComponents<const Rotation>();
        const auto velocities = chunk.GetComponents<const Velocity>();
        for (size_t row = 0; row < entities.size(); ++row) {
            const BodyHandle body = _physics->FindBody(entities[row]);
            // Without positions the row must not reach the comparison below, which indexes them;
            // Reconcile refuses it instead. A row with no body gets another try at one.
            if (reshaped || body.IsNull() || positions.empty()) {
                Reconcile(world, entities[row]);
                continue;
            }
            const BodyDesc& have = _physics->GetDesc(body);
            // Change versions belong to the whole chunk, so one written entity brings all its
            // neighbours here. Comparing with the body's own state keeps the untouched ones out of
            // Reconcile.
            const bool same = have.Pose.Position == positions[row].Value
                              && (rotations.empty() || have.Pose.Rotation == rotations[row].Value)
                              && have.Speed == velocities[row];
            if (!same) {
                Reconcile(world, entities[row]);
            }
        }
    });
}

void BuildPhysicsWorldSystem::ScanStatic(uint32_t since) {
    World& world = GetWorld();
    _static.ForEachChunk([&](ChunkView& chunk, int) {
        const bool reshaped = chunk.DidStructureChange(since) || chunk.DidChange<Collider>(since);
        const bool moved = chunk.DidChange<Position>(since) || chunk.DidChange<Rotation>(since)
                           || chunk.DidChange<WorldMatrix>(since);
        if (!reshaped && !moved) {
            return;
        }
        const std::span<const Entity> entities = chunk.GetEntities();
        const auto positions = chunk.GetComponents<const Position>();
        const auto rotations = chunk.GetComponents<const Rotation>();
        const auto worlds = chunk.GetComponents<const WorldMatrix>();
        for (size_t row = 0; row < entities.size(); ++row) {
            const BodyHandle body = _physics->FindBody(entities[row]);
            if (reshaped || body.IsNull()) {
                Reconcile(world, entities[row]);
                continue;
            }
            // Follows the same precedence as Describe, so a rewritten WorldMatrix changes nothing
            // for an entity that has a Position or Rotation.
            const BodyPose pose = PoseOf(At(positions, row), At(rotations, row), At(worlds, row));
            if (!(_physics->GetDesc(body).Pose == pose)) {
                Reconcile(world, entities[row]);
            }
        }
    });
}

void BuildPhysicsWorldSystem::ScanChildren(uint32_t since) {
    World& world = GetWorld();
    _children.ForEachChunk([&](ChunkView& chunk, int) {
        const bool reshaped = chunk.DidStructureChange(since) || chunk.DidChange<Collider>(since)
                              || chunk.DidChange<Parent>(since);
        const bool moved = chunk.DidChange<Position>(since) || chunk.DidChange<Rotation>(since);
        // Parented triggers follow their own world matrix, which turns with the parent.
        const bool turned = chunk.DidChange<WorldMatrix>(since);
        if (!reshaped && !moved && !turned) {
            return;
        }
        const std::span<const Entity> entities = chunk.GetEntities();
        const auto colliders = chunk.GetComponents<const Collider>();
        const auto positions = chunk.GetComponents<const Position>();
        const auto rotations = chunk.GetComponents<const Rotation>();
        for (size_t row = 0; row < entities.size(); ++row) {
            // A trigger's body is placed by its world matrix, so the local comparison below would
            // not fit it.
            if (reshaped || colliders[row].IsTrigger()) {
                Reconcile(world, entities[row]);
                continue;
            }
            // Only the world matrix changed: a solid child's local pose is the same, and
            // MoveParents has already passed on the parent's move.
            if (!moved) {
                continue;
            }
            const BodyHandle body = _physics->FindBody(entities[row]);
            const BodyPose local = PoseOf(At(positions, row), At(rotations, row), nullptr);
            if (body.IsNull() || !(_physics->GetDesc(body).Pose == local)) {
                Reconcile(world, entities[row]);
            }
        }
    });
}

// Brings one entity's body in line with its components. Running it twice in a frame for the same
// entity is fine: the second run finds the body matching, or the refusal already logged.
void BuildPhysicsWorldSystem::Reconcile(World& world, Entity entity) {
    const Wanted wanted = Describe(world, entity);
    const BodyHandle body = _physics->FindBody(entity);
    if (wanted.What == Wanted::Kind::None) {
        _physics->DestroyBody(body);
        _refused.erase(entity);
        return;
    }
    if (wanted.What != Wanted::Kind::Refused) {
        // A body whose components went bad (a system wrote a non-finite position) leaves the
        // world until they are sound again, and is reported once.
        if (const Result<void> sound = _physics->CheckBody(wanted.Desc); !sound) {
            _physics->DestroyBody(body);
            NoteRefusal(_refused, entity, sound.Error().Message);
            return;
        }
    }
    if (!body.IsNull()) {
        // A faulted body is not updated in place: it stays as it is until a different pose or
        // speed is written, and is then destroyed and made anew.
        if (wanted.What != Wanted::Kind::Refused && !_physics->IsFaulted(body)
            && SameBody(*_physics, body, wanted)) {
            UpdateBody(*_physics, body, wanted);
            return;
        }
        const BodyDesc& have = _physics->GetDesc(body);
        if (_physics->IsFaulted(body) && have.Pose == wanted.Desc.Pose
            && have.Speed == wanted.Desc.Speed) {
            return; // nothing sound was written since it faulted
        }
        // Reached when the body can't be kept. A static entity that gains a Velocity, for example,
        // fails SameBody, loses its static body here and gets a dynamic one from MakeBody.
        _physics->DestroyBody(body);
    }
    // Tested only after the old body was destroyed, so an entity that becomes refused also leaves
    // the world. The message names it by index and version, such as 7:2 for index 7, version 2.
    if (wanted.What == Wanted::Kind::Refused) {
        NoteRefusal(_refused, entity,
                    fmt::format("Physics: entity {}:{} is left out of the physics world: {}",
                                entity.Index, entity.Version, wanted.Problem));
        return;
    }
    MakeBody(*_physics, _refused, wanted);
}

} // namespace engine
