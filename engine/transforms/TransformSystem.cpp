/*
 * Computes world matrices from positions and rotations in two chained parallel passes: first
 * entities without a parent, then children. Change versions let both passes skip chunks in which
 * nothing moved. A child multiplies its parent's world matrix by its own local pose, and a parent
 * that is itself a child is rebuilt from its ancestors. The same pose rule is given to the world
 * as column derivations, so that saved state can leave these matrices out.
 */
#include "engine/transforms/TransformSystem.h"

#include "engine/ecs/ChunkView.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/transforms/LocalToParent.h"
#include "engine/transforms/Parent.h"
#include "engine/transforms/Pose.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/WorldMatrix.h"

#include <cstring>
#include <span>

namespace engine {

namespace {

// Longer parent chains (or cycles) leave the child where it was.
constexpr int MAX_DEPTH = 64;

const glm::quat IDENTITY{1.0f, 0.0f, 0.0f, 0.0f};

struct AncestorLookups {
    ComponentLookup<const WorldMatrix> Worlds;
    ComponentLookup<const Parent> Parents;
    ComponentLookup<const Position> Positions;
    ComponentLookup<const Rotation> Rotations;

    // A missing Position counts as the origin and a missing Rotation as no turn, the same defaults
    // the two passes use.
    glm::mat4 LocalOf(Entity entity) const {
        const Position* position = Positions.TryGet(entity);
        const Rotation* rotation = Rotations.TryGet(entity);
        return ComposePose(position != nullptr ? position->Value : glm::vec3(0.0f),
                           rotation != nullptr ? rotation->Value : IDENTITY);
    }

    // The world matrix of a parent that is itself a child, rebuilt along its chain: its own
    // world matrix may be being written in this same pass.
    bool ChainWorld(Entity entity, glm::mat4& world) const {
        // Collects the local poses passed so far, each new ancestor multiplied on the left. For C
        // under B under root A it goes from identity to C, then B * C, and the result is A's world
        // * B * C.
        glm::mat4 below(1.0f);
        // The root must turn up within 64 steps, so at most 63 parent links can be followed from
        // the starting entity.
        for (int depth = 0; depth < MAX_DEPTH; ++depth) {
            const Parent* parent = Parents.TryGet(entity);
            if (parent == nullptr) {
                // Reading the root's matrix cannot clash with this pass, which writes only
                // entities that have a Parent.
                const WorldMatrix* root = Worlds.TryGet(entity);
                if (root == nullptr) {
                    return false;
                }
                world = root->Value * below;
                return true;
            }
            below = LocalOf(entity) * below;
            entity = parent->Value;
        }
        return false;
    }
};

// What a run of children with the same parent needs to know of it.
struct ParentState {
    Entity Which;
    // False until the first Resolve, so the first row is looked up whatever entity Which holds by
    // default.
    bool Known = false;
    bool Found = false;
    bool Changed = false;
    glm::mat4 World{1.0f};
};

void PlaceRoots(ChunkView& chunk, uint32_t since) {
    const std::span<const Position> positions = chunk.GetComponents<const Position>();
    const std::span<const Rotation> rotations = chunk.GetComponents<const Rotation>();
    // Roots with neither component keep whatever world matrix they were given; composing here
    // would reset it to identity.
    if (positions.empty() && rotations.empty()) {
        return;
    }
    // Tested before the writable column is taken, since taking it marks the matrices as changed
    // and would make the children of these roots be placed again.
    if (!chunk.DidStructureChange(since) && !chunk.DidChange<Position>(since)
        && !chunk.DidChange<Rotation>(since)) {
        return;
    }
    const std::span<WorldMatrix> worlds = chunk.GetComponents<WorldMatrix>();
    // The optional columns are either empty or as long as the chunk, so one emptiness test covers
    // every row.
    for (size_t i = 0; i < worlds.size(); ++i) {
        worlds[i].Value = ComposePose(positions.empty() ? glm::vec3(0.0f) : positions[i].Value,
                                      rotations.empty() ? IDENTITY : rotations[i].Value);
    }
}

// Fills the state for one parent. When no world matrix can be found, Found is false and the caller
// leaves the children where they were.
void Resolve(const AncestorLookups& lookups, Entity parent, uint32_t since, ParentState& state) {
    state.Which = parent;
    state.Known = true;
    if (lookups.Parents.Has(parent)) {
        state.Found = lookups.ChainWorld(parent, state.World);
        // A move anywhere up the chain would matter and is not tracked here, so children of a
        // parent that is itself a child are placed again on every update.
        state.Changed = true;
        return;
    }
    const WorldMatrix* world = lookups.Worlds.TryGet(parent);
    state.Found = world != nullptr;
    if (state.Found) {
        state.World = world->Value;
        // PlaceRoots has finished by now, so a root it moved in this same update already counts as
        // changed.
        state.Changed = lookups.Worlds.DidChange(parent, since);
    }
}

void PlaceChildren(ChunkView& chunk, const AncestorLookups& lookups, uint32_t since) {
    const std::span<const Parent> parents = chunk.GetComponents<const Parent>();
    const std::span<const Position> positions = chunk.GetComponents<const Position>();
    const std::span<const Rotation> rotations = chunk.GetComponents<const Rotation>();
    // Covers the whole chunk: a change to one child's pose or link makes every row with a found
    // parent be written again.
    const bool ownChanged = chunk.DidStructureChange(since) || chunk.DidChange<Position>(since)
                            || chunk.DidChange<Rotation>(since) || chunk.DidChange<Parent>(since);
    std::span<WorldMatrix> worlds;
    std::span<LocalToParent> locals;
    bool writing = false;
    ParentState parent;
    for (size_t i = 0; i < parents.size(); ++i) {
        // Only neighbouring rows share a lookup: parents A, A, B, A are resolved three times.
        if (!parent.Known || parents[i].Value != parent.Which) {
            Resolve(lookups, parents[i].Value, since, parent);
        }
        if (!parent.Found || (!ownChanged && !parent.Changed)) {
            continue;
        }
        if (!writing) { // taking the columns marks them written: only when something moves
            worlds = chunk.GetComponents<WorldMatrix>();
            locals = chunk.GetComponents<LocalToParent>();
            writing = true;
        }
        const glm::mat4 local =
            ComposePose(positions.empty() ? glm::vec3(0.0f) : positions[i].Value,
                        rotations.empty() ? IDENTITY : rotations[i].Value);
        // LocalToParent is optional in the query, so a child without it still gets its world
        // matrix.
        if (!locals.empty()) {
            locals[i].Value = local;
        }
        worlds[i].Value = parent.World * local;
    }
}

template <class T>
const T* RowOf(const Archetype& archetype, const Chunk& chunk, int row) {
    // A negative index means the archetype has no such column, which callers see as null and
    // replace with the default.
    const int index = archetype.GetColumnIndex(TypeIdOf<T>());
    if (index < 0) {
        return nullptr;
    }
    return reinterpret_cast<const T*>(
        ColumnRow(chunk, archetype.GetColumns()[static_cast<size_t>(index)], row));
}

// What this system makes of a row's own position and rotation, as PlaceRoots and PlaceChildren
// make it: saved state need not keep it (the world checks, row by row, before leaving it out).
glm::mat4 OwnPose(const Archetype& archetype, const Chunk& chunk, int row) {
    const Position* position = RowOf<Position>(archetype, chunk, row);
    const Rotation* rotation = RowOf<Rotation>(archetype, chunk, row);
    return ComposePose(position != nullptr ? position->Value : glm::vec3(0.0f),
                       rotation != nullptr ? rotation->Value : IDENTITY);
}

bool HasOwnPose(const Archetype& archetype) {
    return archetype.Has(TypeIdOf<Position>()) || archetype.Has(TypeIdOf<Rotation>());
}

// Refuses children, whose world matrix also depends on other entities, and roots without a pose,
// whose matrix PlaceRoots never writes. Returning false leaves out untouched.
bool DeriveRootWorld(const Archetype& archetype, const Chunk& chunk, int row, void* out) {
    if (archetype.Has(TypeIdOf<Parent>()) || !HasOwnPose(archetype)) {
        return false;
    }
    const WorldMatrix world{OwnPose(archetype, chunk, row)};
    // The target is untyped bytes, so the matrix is copied in instead of assigned.
    std::memcpy(out, &world, sizeof(world));
    return true;
}

// Needs no pose component: a child with neither gets identity, as in PlaceChildren.
bool DeriveLocalToParent(const Archetype& archetype, const Chunk& chunk, int row, void* out) {
    if (!archetype.Has(TypeIdOf<Parent>())) {
        return false;
    }
    const LocalToParent local{OwnPose(archetype, chunk, row)};
    std::memcpy(out, &local, sizeof(local));
    return true;
}

} // namespace

TransformSystem::TransformSystem() {
    SetPhase(SystemPhase::Late);
}

void TransformSystem::OnCreate(SystemContext& context) {
    context.GetWorld().SetColumnDerivation(TypeIdOf<WorldMatrix>(), &DeriveRootWorld);
    context.GetWorld().SetColumnDerivation(TypeIdOf<LocalToParent>(), &DeriveLocalToParent);
    // Leaving out entities with a Parent keeps the two queries apart, so no matrix is written by
    // both passes.
    _roots =
        context.Select<WorldMatrix>().Without<Parent>().Optional<const Position, const Rotation>();
    _children = context.Select<WorldMatrix, const Parent>()
                    .Optional<LocalToParent, const Position, const Rotation>();
    context.RequireForUpdate(_roots);
    context.RequireForUpdate(_children);
}

void TransformSystem::OnUpdate(SystemContext& context) {
    // Changes are measured against this system's last update, so the chunk tests cover everything
    // written since then.
    const uint32_t since = context.GetLastUpdateVersion();
    const AncestorLookups lookups{
        context.GetLookup<const WorldMatrix>(), context.GetLookup<const Parent>(),
        context.GetLookup<const Position>(), context.GetLookup<const Rotation>()};
    const JobHandle roots = _roots.ScheduleParallelChunks(
        [since](ChunkView& chunk, int) { PlaceRoots(chunk, since); }, context.Dependency());
    // Children read their parents' world matrices: after every root is placed.
    const JobHandle children = _children.ScheduleParallelChunks(
        [since, lookups](ChunkView& chunk, int) { PlaceChildren(chunk, lookups, since); }, roots);
    // Handing on the last job is enough, because it already waits for the root pass.
    context.SetDependency(children);
}

} // namespace engine
