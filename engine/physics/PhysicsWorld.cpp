/*
 * Puts one set of body handles in front of two simulations: grains live in the granular solver,
 * everything else in Bullet. Each body has a slot that says which side holds it and under what id,
 * and calls are forwarded by that. A Bullet body is also mirrored as a collider in the grain
 * solver so that grains can meet it, and whatever moves the body must move the mirror too. Step
 * runs Bullet first, carries its moved bodies over to the mirrors, steps the grains, then joins
 * both sides' results in the grain solver's lists. Input is checked before anything is allocated,
 * so a refusal changes nothing.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Assert.h"
#include "engine/core/ByteStream.h"
#include "engine/core/Log.h"
#include "engine/physics/detail/BulletBodies.h"
#include "engine/physics/detail/BulletShapes.h"
#include "engine/physics/granular/GrainShape.h"
#include "engine/physics/granular/GrainSolver.h"

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace engine {

namespace {

bool IsFinite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Takes any finite quaternion that is long enough to be normalized; it need not be unit length. A
// NaN component makes the length NaN, and components around 1e20 overflow when squared, so both
// fail the finite test.
bool IsUsableRotation(glm::quat q) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return std::isfinite(length) && length > 1e-6f;
}

std::string Name(Entity owner) {
    return fmt::format("entity {}:{}", owner.Index, owner.Version);
}

std::string FindMotionProblem(const BodyDesc& desc) {
    const float mass = desc.Mass.Mass;
    // The finite test is needed beside the comparison: NaN <= 0 is false, so a NaN mass would pass
    // the second half alone.
    if (!std::isfinite(mass) || mass <= 0.0f) {
        return fmt::format(
            "a dynamic body needs a positive, finite mass (PhysicsMass.Mass), got {}", mass);
    }
    if (!std::isfinite(desc.Mass.InertiaScale) || desc.Mass.InertiaScale <= 0.0f) {
        return fmt::format("PhysicsMass.InertiaScale must be positive and finite, got {}",
                           desc.Mass.InertiaScale);
    }
    if (!IsFinite(desc.Speed.Linear) || !IsFinite(desc.Speed.Angular)) {
        return fmt::format(
            "its velocity must be finite, got linear ({}, {}, {}) angular ({}, {}, {})",
            desc.Speed.Linear.x, desc.Speed.Linear.y, desc.Speed.Linear.z, desc.Speed.Angular.x,
            desc.Speed.Angular.y, desc.Speed.Angular.z);
    }
    // Both ends are allowed: 0 and 1 pass, -0.1, 1.5 and NaN do not.
    const auto inUnit = [](float value) {
        return std::isfinite(value) && value >= 0.0f && value <= 1.0f;
    };
    if (!inUnit(desc.Damping.Linear) || !inUnit(desc.Damping.Angular)) {
        return fmt::format("PhysicsDamping must be in [0, 1], got linear {} angular {}",
                           desc.Damping.Linear, desc.Damping.Angular);
    }
    if (!std::isfinite(desc.GravityFactor)) {
        return fmt::format("GravityFactor must be finite, got {}", desc.GravityFactor);
    }
    return {};
}

std::string FindGrainProblem(const Collider& shape) {
    if (shape.IsTrigger()) {
        return "a grain cannot be a trigger";
    }
    if (shape.Shape != ColliderShape::Box && shape.Shape != ColliderShape::Sphere) {
        return "a grain must be a box or a sphere";
    }
    return {};
}

// Why the body cannot be made, or an empty string.
std::string FindBodyProblem(const BodyDesc& desc, std::span<const detail::ConvexMeshData> meshes) {
    // The shape comes first because it applies to every body; the first problem found is the only
    // one reported.
    if (std::string shape = detail::FindColliderProblem(desc.Shape, meshes); !shape.empty()) {
        return shape;
    }
    if (desc.Shape.IsGrain()) {
        if (std::string grain = FindGrainProblem(desc.Shape); !grain.empty()) {
            return grain;
        }
    }
    const BodyPose& pose = desc.Pose;
    if (!IsFinite(pose.Position)) {
        return fmt::format("its position must be finite, got ({}, {}, {})", pose.Position.x,
                           pose.Position.y, pose.Position.z);
    }
    if (!IsUsableRotation(pose.Rotation)) {
        return fmt::format(
            "its rotation must be a finite, non-zero quaternion, got ({}, {}, {}, {})",
            pose.Rotation.w, pose.Rotation.x, pose.Rotation.y, pose.Rotation.z);
    }
    // Mass, velocity, damping and gravity factor are checked for dynamic bodies only.
    // CreateChildBody relies on this when it turns its description static before checking it.
    return desc.Motion == BodyMotion::Dynamic ? FindMotionProblem(desc) : std::string();
}

Error Refusal(const BodyDesc& desc, const std::string& problem) {
    return Error("Physics: {} is left out of the physics world: {}", Name(desc.Owner), problem);
}

// Reduces a body to the sphere the grain solver works with. A box counts as the sphere that fits
// inside it: half-extents (0.025, 0.03, 0.04) give a radius of 0.025. An inverse mass of 0 marks a
// grain that nothing can push, while a dynamic one of mass 4 gets 0.25.
granular::GrainMaterial MaterialOf(const BodyDesc& desc) {
    granular::GrainMaterial material;
    const Collider& shape = desc.Shape;
    material.Radius =
        shape.Shape == ColliderShape::Sphere
            ? shape.Radius
            : std::min({shape.HalfExtents.x, shape.HalfExtents.y, shape.HalfExtents.z});
    // The division relies on FindMotionProblem having refused a dynamic mass of zero.
    material.InverseMass = desc.Motion == BodyMotion::Dynamic ? 1.0f / desc.Mass.Mass : 0.0f;
    material.Friction = shape.Friction;
    material.GravityFactor = desc.GravityFactor;
    material.LinearDamping = desc.Damping.Linear;
    material.AngularDamping = desc.Damping.Angular;
    material.RaisesEvents = shape.RaisesCollisionEvents();
    return material;
}

// Takes a pose given relative to parent into world space. With the parent at (1, 0, 0) turned 90
// degrees about +Y, a local position of (1, 0, 0) turns to (0, 0, -1) and lands at (1, 0, -1). The
// product is normalized so that input rotations which are not unit length do not carry over.
BodyPose Compose(const BodyPose& parent, const BodyPose& local) {
    return {parent.Position + parent.Rotation * local.Position,
            glm::normalize(parent.Rotation * local.Rotation)};
}

// Where a body goes.
enum class Home : uint8_t {
    Bullet,
    Grains,
};

// One body as handles see it. Slots are reused, so an index means something only together with its
// generation.
struct Slot {
    // Goes up by one at each release. A handle {3, 1} stops matching once slot 3 is released and
    // moves on to generation 2, even when another body takes the slot.
    uint32_t Generation = 1;
    bool Alive = false;
    // The body is out of the simulation after a non-finite state, but its slot and handle stay
    // valid until DestroyBody.
    bool Faulted = false;
    Home Where = Home::Bullet;
    int32_t Inner = -1;    // its id in Bullet or the grain solver
    int32_t Collider = -1; // Bullet's bodies: the collider grains meet
    BodyDesc Desc;         // as made, but pose and speed: those are kept only while it is faulted
    Entity Parent;
};

} // namespace

// Everything the world owns, in one object, so that RestoreState can build a complete replacement
// aside and swap it in.
struct PhysicsWorld::State {
    explicit State(const PhysicsSettings& settings)
        : Settings(settings)
        , Bullet(settings)
        , Grains(settings) {}

    PhysicsSettings Settings;
    std::vector<detail::ConvexMeshData> Meshes;

    // What grains meet of each mesh, made from it when first needed (main thread).
    struct MeshShape {
        // Set after the first attempt even when it failed, so a hull that grains cannot meet is
        // not tried again and its problem is repeated from here.
        bool Built = false;
        granular::GrainShape Shape;
        std::string Problem;
    };

    // Mutable because CheckBody, which is const, fills it as well. It is not saved: after a
    // restore it starts empty and is built again on demand.
    mutable std::vector<MeshShape> MeshShapes;
    detail::BulletBodies Bullet;
    granular::GrainSolver Grains;
    std::vector<Slot> Bodies;
    std::vector<int32_t> FreeBodies;
    std::vector<int32_t> BodyByEntity; // body slot by entity index, -1 for none
    std::vector<int32_t> ByBullet;     // body slot by Bullet slot

    // Gives null for an index out of range, a free slot or an outdated generation. The pointer
    // goes into Bodies, so it must not be kept across Allocate, which may grow the vector.
    Slot* Find(BodyHandle handle) {
        if (handle.Index < 0 || static_cast<size_t>(handle.Index) >= Bodies.size()) {
            return nullptr;
        }
        Slot& slot = Bodies[static_cast<size_t>(handle.Index)];
        return slot.Alive && slot.Generation == handle.Generation ? &slot : nullptr;
    }

    const Slot* Find(BodyHandle handle) const { return const_cast<State*>(this)->Find(handle); }

    // Takes the most recently freed slot, or adds one at the end. The generation is left as
    // Release set it, since resetting it would bring old handles back to life. The caller still
    // has to fill in Where and Inner.
    int32_t Allocate(const BodyDesc& desc) {
        int32_t index = 0;
        if (!FreeBodies.empty()) {
            index = FreeBodies.back();
            FreeBodies.pop_back();
        } else {
            index = static_cast<int32_t>(Bodies.size());
            Bodies.emplace_back();
        }
        Slot& slot = Bodies[static_cast<size_t>(index)];
        slot.Alive = true;
        slot.Faulted = false;
        slot.Desc = desc;
        // Read from where the body lives; a saved world need not carry a copy as made.
        slot.Desc.Pose = {};
        slot.Desc.Speed = {};
        slot.Parent = {};
        slot.Collider = -1;
        // The table grows to the highest entity index seen: entity index 9 in an empty table makes
        // it ten entries long, the others -1. A second body for the same entity index takes over
        // the entry.
        if (desc.Owner.Index >= 0) {
            const auto entity = static_cast<size_t>(desc.Owner.Index);
            if (BodyByEntity.size() <= entity) {
                BodyByEntity.resize(entity + 1, -1);
            }
            BodyByEntity[entity] = index;
        }
        return index;
    }

    void Release(int32_t index) {
        Slot& slot = Bodies[static_cast<size_t>(index)];
        const Entity owner = slot.Desc.Owner;
        // The entry is cleared only if it still names this slot. If a newer body of the same
        // entity index was made before this one was released, the entry belongs to that body and
        // must stay.
        if (owner.Index >= 0 && static_cast<size_t>(owner.Index) < BodyByEntity.size()
            && BodyByEntity[static_cast<size_t>(owner.Index)] == index) {
            BodyByEntity[static_cast<size_t>(owner.Index)] = -1;
        }
        // The generation has to be carried over the reset, because a fresh Slot starts at 1 again
        // and would match old handles.
        const uint32_t generation = slot.Generation + 1;
        slot = Slot{};
        slot.Generation = generation;
        FreeBodies.push_back(index);
    }

    // Lets Step get from a Bullet id back to the slot. Entries are overwritten when Bullet gives
    // an id out again, so this must run after every creation in Bullet.
    void LinkBullet(int32_t bullet, int32_t index) {
        if (ByBullet.size() <= static_cast<size_t>(bullet)) {
            ByBullet.resize(static_cast<size_t>(bullet) + 1, -1);
        }
        ByBullet[static_cast<size_t>(bullet)] = index;
    }

    // The points of a collider's mesh, or nothing for other shapes, a null mesh or a handle beyond
    // the registered meshes. The span points into Meshes and is meant for immediate use.
    std::span<const glm::vec3> HullOf(const Collider& collider) const {
        if (collider.Shape != ColliderShape::ConvexMesh || collider.Mesh.IsNull()
            || static_cast<size_t>(collider.Mesh.Index) >= Meshes.size()) {
            return {};
        }
        return Meshes[static_cast<size_t>(collider.Mesh.Index)].Points;
    }

    // The shape grains meet for a body of Bullet's, or why they cannot meet it. A hull is built
    // once per mesh: a moving body is checked again in every frame it moves.
    std::string MakeGrainShape(const Collider& collider, granular::GrainShape& out) const {
        // Only a mesh with points goes through the cache. Other shapes are built from the collider
        // each time, as their sizes belong to the collider and not to a shared mesh.
        if (collider.Shape != ColliderShape::ConvexMesh || HullOf(collider).empty()) {
            return granular::MakeGrainShape(collider, HullOf(collider), out);
        }
        const auto mesh = static_cast<size_t>(collider.Mesh.Index);
        if (MeshShapes.size() <= mesh) {
            MeshShapes.resize(mesh + 1);
        }
        MeshShape& built = MeshShapes[mesh];
        if (!built.Built) {
            built.Problem = granular::MakeGrainShape(collider, HullOf(collider), built.Shape);
            built.Built = true;
        }
        // The shape is copied out because the caller moves it into the solver, while the cached
        // one serves the next body with this mesh.
        out = built.Shape;
        return built.Problem;
    }

    // Makes the mirror of a Bullet body that grains collide with, and stores its id in the slot.
    // The pose must be in world space, also for a child body. Mass is not passed on.
    void AddCollider(Slot& slot, granular::GrainShape shape, const BodyPose& worldPose) {
        const Collider& collider = slot.Desc.Shape;
        granular::GrainColliderDesc desc;
        desc.Owner = slot.Desc.Owner;
        desc.Friction = collider.Friction;
        desc.RaisesEvents = collider.RaisesCollisionEvents();
        desc.IsTrigger = collider.IsTrigger();
        slot.Collider = Grains.AddCollider(desc, std::move(shape), worldPose);
    }

    // Must follow every pose change on Bullet's side, or grains would go on meeting the body at
    // its old place. Does nothing for a slot without a mirror, such as a faulted body.
    void MoveCollider(const Slot& slot, const BodyPose& worldPose) {
        if (slot.Collider >= 0) {
            Grains.SetColliderPose(slot.Collider, worldPose);
        }
    }

    // Takes a Bullet body's mirror away so that grains no longer meet it. Bullet's own copy is
    // kept under Inner until DestroyBody.
    void Fault(int32_t index) {
        Slot& slot = Bodies[static_cast<size_t>(index)];
        if (slot.Collider >= 0) {
            Grains.RemoveCollider(slot.Collider);
            slot.Collider = -1;
        }
        slot.Faulted = true;
    }
};

// [Construction]

PhysicsWorld::PhysicsWorld(const PhysicsSettings& settings)
    : _state(std::make_unique<State>(settings)) {}

// Defined here because destroying the unique_ptr needs the complete State type.
PhysicsWorld::~PhysicsWorld() = default;

const PhysicsSettings& PhysicsWorld::GetSettings() const {
    return _state->Settings;
}

const granular::GrainActivity& PhysicsWorld::GetGrainActivity() const {
    return _state->Grains.GetActivity();
}

const granular::GrainSolver& PhysicsWorld::GetGrainSolver() const {
    return _state->Grains;
}

// Copies the points, so the caller's span may go away afterwards. Meshes are only ever appended
// here, which keeps a handle's index right for the life of the world: the first mesh is 0, the
// second 1.
Result<ConvexMeshHandle> PhysicsWorld::CreateConvexMesh(std::span<const glm::vec3> points) {
    if (std::string problem = detail::FindHullProblem(points); !problem.empty()) {
        return Error("Physics: convex mesh refused: {}", problem);
    }
    _state->Meshes.push_back({std::vector<glm::vec3>(points.begin(), points.end())});
    return ConvexMeshHandle{static_cast<int32_t>(_state->Meshes.size() - 1)};
}

// [Bodies]

Result<void> PhysicsWorld::CheckBody(const BodyDesc& desc) const {
    if (std::string problem = FindBodyProblem(desc, _state->Meshes); !problem.empty()) {
        return Refusal(desc, problem);
    }
    // A grain is no collider for other grains, so it needs no mirror and skips this test.
    if (!desc.Shape.IsGrain()) {
        granular::GrainShape shape;
        if (std::string problem = _state->MakeGrainShape(desc.Shape, shape); !problem.empty()) {
            return Refusal(desc, problem);
        }
    }
    return Ok();
}

// All checks, including the one on the mirror's shape, come before Allocate, so a refused body
// leaves no half-filled slot behind.
Result<BodyHandle> PhysicsWorld::CreateBody(const BodyDesc& desc) {
    State& state = *_state;
    if (std::string problem = FindBodyProblem(desc, state.Meshes); !problem.empty()) {
        return Refusal(desc, problem);
    }
    if (desc.Shape.IsGrain()) {
        const int32_t index = state.Allocate(desc);
        // The reference is taken after Allocate, which may have moved the vector's elements.
        Slot& slot = state.Bodies[static_cast<size_t>(index)];
        slot.Where = Home::Grains;
        const granular::GrainMaterial material = MaterialOf(desc);
        slot.Inner =
            desc.Motion == BodyMotion::Dynamic
                ? state.Grains.AddGrain(desc.Owner, material, desc.Pose, desc.Speed)
                // A grain without a velocity is a fixed sphere in the world.
                : state.Grains.AddStuckGrain(desc.Owner, material, Entity{}, desc.Pose, BodyPose{});
        return BodyHandle{index, slot.Generation};
    }
    granular::GrainShape shape;
    if (std::string problem = state.MakeGrainShape(desc.Shape, shape); !problem.empty()) {
        return Refusal(desc, problem);
    }
    const int32_t index = state.Allocate(desc);
    Slot& slot = state.Bodies[static_cast<size_t>(index)];
    slot.Where = Home::Bullet;
    slot.Inner = state.Bullet.Create(desc, state.Meshes);
    state.LinkBullet(slot.Inner, index);
    state.AddCollider(slot, std::move(shape), desc.Pose);
    return BodyHandle{index, slot.Generation};
}

// Makes a body that rides with a parent: desc.Pose is relative to the parent, parentPose is in the
// world. Whatever motion was asked for, the body is made static with no speed, so mass and
// velocity in desc are not checked.
Result<BodyHandle> PhysicsWorld::CreateChildBody(const BodyDesc& desc, Entity parent,
                                                 const BodyPose& parentPose) {
    State& state = *_state;
    BodyDesc child = desc;
    child.Motion = BodyMotion::Static;
    child.Speed = {};
    if (std::string problem = FindBodyProblem(child, state.Meshes); !problem.empty()) {
        return Refusal(desc, problem);
    }
    if (desc.Shape.IsTrigger()) {
        return Refusal(desc, "a trigger cannot ride with a parent as a child body");
    }
    if (!IsFinite(parentPose.Position) || !IsUsableRotation(parentPose.Rotation)) {
        return Refusal(desc, fmt::format("its parent {} has a non-finite pose", Name(parent)));
    }
    granular::GrainShape shape;
    if (!desc.Shape.IsGrain()) {
        if (std::string problem = state.MakeGrainShape(desc.Shape, shape); !problem.empty()) {
            return Refusal(desc, problem);
        }
    }
    const int32_t index = state.Allocate(child);
    Slot& slot = state.Bodies[static_cast<size_t>(index)];
    slot.Parent = parent;
    if (desc.Shape.IsGrain()) {
        slot.Where = Home::Grains;
        // The local and the parent pose go in separately, so that SetParentPose can later move the
        // grain along without a new local pose.
        slot.Inner = state.Grains.AddStuckGrain(desc.Owner, MaterialOf(child), parent, desc.Pose,
                                                parentPose);
        return BodyHandle{index, slot.Generation};
    }
    slot.Where = Home::Bullet;
    slot.Inner = state.Bullet.CreateChild(child, state.Meshes, parent, parentPose);
    state.LinkBullet(slot.Inner, index);
    // Must come after CreateChild, as the lookup needs a parent that Bullet knows. Using Bullet's
    // pose of the parent keeps the mirror in line with the body it stands for.
    const BodyPose* pose = state.Bullet.FindParentPose(parent);
    state.AddCollider(slot, std::move(shape), Compose(*pose, desc.Pose));
    return BodyHandle{index, slot.Generation};
}

// A stale or null handle is ignored, so destroying a body twice is harmless.
void PhysicsWorld::DestroyBody(BodyHandle handle) {
    State& state = *_state;
    Slot* slot = state.Find(handle);
    if (slot == nullptr) {
        return;
    }
    // A faulted grain is already gone from its solver, so its Inner must not be used again there.
    // A faulted Bullet body is still held by Bullet and has to be destroyed like a sound one.
    if (!slot->Faulted) {
        if (slot->Where == Home::Grains) {
            state.Grains.RemoveGrain(slot->Inner);
        } else {
            state.Bullet.Destroy(slot->Inner);
        }
    } else if (slot->Where == Home::Bullet) {
        state.Bullet.Destroy(slot->Inner);
    }
    // Fault resets the id to -1, so a mirror is not removed a second time.
    if (slot->Collider >= 0) {
        state.Grains.RemoveCollider(slot->Collider);
    }
    // Comes last: it resets the slot, and with it the ids used above.
    state.Release(handle.Index);
}

bool PhysicsWorld::IsValid(BodyHandle body) const {
    return _state->Find(body) != nullptr;
}

BodyHandle PhysicsWorld::FindBody(Entity owner) const {
    const State& state = *_state;
    if (owner.Index < 0 || static_cast<size_t>(owner.Index) >= state.BodyByEntity.size()) {
        return {};
    }
    const int32_t index = state.BodyByEntity[static_cast<size_t>(owner.Index)];
    if (index < 0) {
        return {};
    }
    const Slot& slot = state.Bodies[static_cast<size_t>(index)];
    // The table is keyed by entity index alone, so the full owner is compared. With entity 5:2 in
    // the slot, asking for 5:1 finds nothing.
    if (!slot.Alive || slot.Desc.Owner != owner) {
        return {};
    }
    return {index, slot.Generation};
}

// Puts the description together from the slot and the live pose and speed, which the slot does not
// hold for a sound body. A faulted body answers from the slot instead, with the values Step stored
// there; for a grain that is a NaN position.
BodyDesc PhysicsWorld::GetDesc(BodyHandle handle) const {
    const State& state = *_state;
    const Slot* slot = state.Find(handle);
    Expect(slot != nullptr, "reading a stale physics body");
    BodyDesc desc = slot->Desc;
    if (slot->Faulted) {
        return desc;
    }
    if (slot->Where == Home::Grains) {
        desc.Pose = state.Grains.GetPose(slot->Inner);
        desc.Speed = state.Grains.GetVelocity(slot->Inner);
    } else {
        desc.Pose = state.Bullet.GetPose(slot->Inner);
        desc.Speed = state.Bullet.GetVelocity(slot->Inner);
    }
    return desc;
}

Entity PhysicsWorld::GetParent(BodyHandle handle) const {
    const Slot* slot = _state->Find(handle);
    return slot != nullptr ? slot->Parent : Entity{};
}

bool PhysicsWorld::IsFaulted(BodyHandle handle) const {
    const Slot* slot = _state->Find(handle);
    return slot != nullptr && slot->Faulted;
}

bool PhysicsWorld::IsGrain(BodyHandle handle) const {
    const Slot* slot = _state->Find(handle);
    return slot != nullptr && slot->Where == Home::Grains;
}

void PhysicsWorld::GetParents(std::vector<Entity>& out) const {
    _state->Grains.GetParents(out);
    _state->Bullet.AddParents(out);
    // A parent can carry grains and Bullet bodies at once, so it may be listed twice. Sorting
    // brings equal entries together for unique, and gives an order that does not depend on either
    // side's storage.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// The values are tested before either side sees them; a non-finite write is logged and the body
// keeps the state it had.
void PhysicsWorld::SetDynamicState(BodyHandle handle, const BodyPose& pose, const Velocity& speed) {
    State& state = *_state;
    Slot* slot = state.Find(handle);
    Expect(slot != nullptr && slot->Desc.Motion == BodyMotion::Dynamic && !slot->Faulted,
           "setting the state of a body that is not dynamic");
    if (!IsFinite(pose.Position) || !IsUsableRotation(pose.Rotation) || !IsFinite(speed.Linear)
        || !IsFinite(speed.Angular)) {
        LogError("Physics", "{}: ignoring a non-finite pose or velocity written by a system",
                 Name(slot->Desc.Owner));
        return;
    }
    if (slot->Where == Home::Grains) {
        state.Grains.SetGrainState(slot->Inner, pose, speed);
        return;
    }
    state.Bullet.SetDynamicState(slot->Inner, pose, speed);
    state.MoveCollider(*slot, pose);
}

// For static bodies without a parent; those with one are moved through SetChildPose or
// SetParentPose.
void PhysicsWorld::SetStaticPose(BodyHandle handle, const BodyPose& pose) {
    State& state = *_state;
    Slot* slot = state.Find(handle);
    Expect(slot != nullptr && slot->Desc.Motion == BodyMotion::Static && slot->Parent.IsNull(),
           "moving a body that is not a static root");
    if (!IsFinite(pose.Position) || !IsUsableRotation(pose.Rotation)) {
        LogError("Physics", "{}: ignoring a non-finite pose written by a system",
                 Name(slot->Desc.Owner));
        return;
    }
    if (slot->Where == Home::Grains) {
        state.Grains.SetStuckPose(slot->Inner, pose);
        return;
    }
    state.Bullet.SetStaticPose(slot->Inner, pose);
    state.MoveCollider(*slot, pose);
}

void PhysicsWorld::SetChildPose(BodyHandle handle, const BodyPose& local) {
    State& state = *_state;
    Slot* slot = state.Find(handle);
    Expect(slot != nullptr && !slot->Parent.IsNull(), "moving a body that is not a child");
    if (!IsFinite(local.Position) || !IsUsableRotation(local.Rotation)) {
        LogError("Physics", "{}: ignoring a non-finite pose written by a system",
                 Name(slot->Desc.Owner));
        return;
    }
    if (slot->Where == Home::Grains) {
        // The same call serves fixed and riding grains: for a riding one the pose is relative to
        // its parent.
        state.Grains.SetStuckPose(slot->Inner, local);
        return;
    }
    state.Bullet.SetChildPose(slot->Inner, local);
    // The new pose is local, but the mirror needs a world pose, so it is read back after Bullet
    // has taken the change.
    state.MoveCollider(*slot, state.Bullet.GetWorldPose(slot->Inner));
}

void PhysicsWorld::SetParentPose(Entity parent, const BodyPose& pose) {
    State& state = *_state;
    if (!IsFinite(pose.Position) || !IsUsableRotation(pose.Rotation)) {
        LogError("Physics", "{}: ignoring a non-finite parent pose", Name(parent));
        return;
    }
    // Done ahead of the early return below, because a parent may carry grains only and then be
    // unknown to Bullet.
    state.Grains.SetParentPose(parent, pose);
    const BodyPose* before = state.Bullet.FindParentPose(parent);
    // An unchanged pose stops here, which saves Bullet the update and the walk over all slots.
    if (before == nullptr || *before == pose) {
        return;
    }
    state.Bullet.SetParentPose(parent, pose);
    for (Slot& slot : state.Bodies) {
        if (slot.Alive && slot.Where == Home::Bullet && slot.Parent == parent && !slot.Faulted) {
            state.MoveCollider(slot, state.Bullet.GetWorldPose(slot.Inner));
        }
    }
}

// Asks the grain solver first, then Bullet; null means that neither knows the parent.
// SetParentPose gives both the same pose, so the order does not matter after it has run.
const BodyPose* PhysicsWorld::FindParentPose(Entity parent) const {
    if (const BodyPose* pose = _state->Grains.FindParentPose(parent)) {
        return pose;
    }
    return _state->Bullet.FindParentPose(parent);
}

BodyPose PhysicsWorld::GetWorldPose(BodyHandle handle) const {
    const State& state = *_state;
    const Slot* slot = state.Find(handle);
    Expect(slot != nullptr, "reading a stale physics body");
    if (slot->Faulted) {
        return slot->Desc.Pose;
    }
    return slot->Where == Home::Grains ? state.Grains.GetWorldPose(slot->Inner)
                                       : state.Bullet.GetWorldPose(slot->Inner);
}

bool PhysicsWorld::IsSleeping(BodyHandle handle) const {
    const State& state = *_state;
    const Slot* slot = state.Find(handle);
    // Stale, faulted and static bodies count as not sleeping; only a sound dynamic body is asked
    // about.
    if (slot == nullptr || slot->Faulted || slot->Desc.Motion != BodyMotion::Dynamic) {
        return false;
    }
    return slot->Where == Home::Grains ? state.Grains.IsAsleep(slot->Inner)
                                       : state.Bullet.IsSleeping(slot->Inner);
}

// [State]

namespace {

constexpr uint32_t WORLD_MAGIC = 0x44574850; // "PHWD"
constexpr uint32_t WORLD_VERSION = 1;

} // namespace

// RestoreState reads these fields in exactly this order, so a change here needs the same change
// there. Settings and the cached mesh shapes are not written.
void PhysicsWorld::SaveState(std::vector<uint8_t>& bytes) const {
    const State& state = *_state;
    ByteWriter out(bytes);
    out.Put(WORLD_MAGIC);
    out.Put(WORLD_VERSION);
    out.Put(static_cast<uint64_t>(state.Meshes.size()));
    for (const detail::ConvexMeshData& mesh : state.Meshes) {
        out.PutVector(mesh.Points);
    }
    out.PutVector(state.Bodies);
    out.PutVector(state.FreeBodies);
    out.PutVector(state.BodyByEntity);
    out.PutVector(state.ByBullet);
    state.Bullet.SaveState(out);
    // The grains are written to a buffer of their own, so that they come back as one block which
    // the solver's RestoreState can take whole.
    std::vector<uint8_t> grains;
    state.Grains.SaveState(grains);
    out.PutVector(grains);
}

// Reads everything into a new State and swaps it in only at the end, so an error leaves the
// current world as it was. Slots come back with their generations, so handles from the time of the
// save are valid again. References handed out earlier by GetSettings or GetGrainSolver end with
// the old State.
Result<void> PhysicsWorld::RestoreState(std::span<const uint8_t> bytes) {
    ByteReader in(bytes);
    if (in.Get<uint32_t>() != WORLD_MAGIC) {
        return Error("physics state: not a saved physics world");
    }
    if (const auto version = in.Get<uint32_t>(); version != WORLD_VERSION) {
        return Error("physics state: version {} cannot be read (this build reads {})", version,
                     WORLD_VERSION);
    }
    // Settings are taken from the running world, not from the bytes.
    auto restored = std::make_unique<State>(_state->Settings);
    State& state = *restored;
    const auto meshes = in.Get<uint64_t>();
    // The reader's state is tested in each round, so a damaged count stops at the end of the data
    // instead of adding meshes without end.
    for (uint64_t m = 0; m < meshes && in.IsGood(); ++m) {
        in.GetVector(state.Meshes.emplace_back().Points);
    }
    in.GetVector(state.Bodies);
    in.GetVector(state.FreeBodies);
    in.GetVector(state.BodyByEntity);
    in.GetVector(state.ByBullet);
    // Bullet needs the meshes already read, since its bodies refer to them.
    if (!in.IsGood() || !state.Bullet.RestoreState(in, state.Meshes)) {
        return Error("physics state: its bodies are cut short ({} bytes)", bytes.size());
    }
    std::vector<uint8_t> grains;
    in.GetVector(grains);
    // Left-over bytes are refused as well as missing ones, because they mean the layout is not the
    // one expected.
    if (!in.IsGood() || !in.IsAtEnd()) {
        return Error("physics state: cut short or with bytes after its end ({} bytes)",
                     bytes.size());
    }
    if (Result<void> made = state.Grains.RestoreState(grains); !made) {
        return made.Error();
    }
    _state = std::move(restored);
    return Ok();
}

// [Simulation]

void PhysicsWorld::Step(float dt) {
    State& state = *_state;
    // A frame of 0.1 s is simulated as 1/30 s with the default MaxStep, and the rest is dropped.
    // Both sides get the same step, which keeps them in time with each other.
    const float step = std::min(dt, state.Settings.MaxStep);
    state.Bullet.Step(step);
    // Faults are handled before the moved bodies are passed on: Fault removes the mirror, so
    // MoveCollider then skips the body.
    for (const int32_t bullet : state.Bullet.GetFaulted()) {
        const int32_t index = state.ByBullet[static_cast<size_t>(bullet)];
        // It stays out until a system writes a state other than its last sound one.
        Slot& slot = state.Bodies[static_cast<size_t>(index)];
        slot.Desc.Pose = state.Bullet.GetPose(slot.Inner);
        slot.Desc.Speed = state.Bullet.GetVelocity(slot.Inner);
        state.Fault(index);
    }
    // Grains meet Bullet's moving bodies where this step left them.
    for (const MovedBody& moved : state.Bullet.GetMovedBodies()) {
        const BodyHandle body = FindBody(moved.Owner);
        if (const Slot* slot = state.Find(body)) {
            state.MoveCollider(*slot, moved.Pose);
        }
    }
    state.Grains.Step(step);
    // These grains are found by owner, not by solver id, as the solver has already let them go.
    // The NaN position stored below compares unequal to every pose, so any pose written later
    // differs from it.
    for (const Entity owner : state.Grains.GetFaulted()) {
        const BodyHandle body = FindBody(owner);
        if (Slot* slot = state.Find(body)) {
            LogError("Physics",
                     "{}: its pose or velocity stopped being finite in a step; it is taken out of "
                     "the physics world and comes back from its last sound state",
                     Name(owner));
            // The solver keeps no copy of it: whatever its components say is news.
            slot->Desc.Pose = {glm::vec3(std::numeric_limits<float>::quiet_NaN()), {}};
            slot->Desc.Speed = {};
            slot->Faulted = true;
        }
    }
    // Bullet's results are appended to the grain solver's own lists, grains first, and the getters
    // below return those lists. One list serves readers without a further copy, and the fixed
    // order keeps events repeatable.
    std::vector<CollisionEvent>& collisions = state.Grains.GetCollisionEvents();
    const auto bulletCollisions = state.Bullet.GetCollisionEvents();
    collisions.insert(collisions.end(), bulletCollisions.begin(), bulletCollisions.end());
    std::vector<TriggerEvent>& triggers = state.Grains.GetTriggerEvents();
    const auto bulletTriggers = state.Bullet.GetTriggerEvents();
    triggers.insert(triggers.end(), bulletTriggers.begin(), bulletTriggers.end());
    std::vector<MovedBody>& moved = state.Grains.GetMovedBodies();
    const auto bulletMoved = state.Bullet.GetMovedBodies();
    moved.insert(moved.end(), bulletMoved.begin(), bulletMoved.end());
}

// The span points into a list that Step changes, so it must not be held across a step.
std::span<const CollisionEvent> PhysicsWorld::GetCollisionEvents() const {
    return _state->Grains.GetCollisionEvents();
}

std::span<const TriggerEvent> PhysicsWorld::GetTriggerEvents() const {
    return _state->Grains.GetTriggerEvents();
}

std::span<const MovedBody> PhysicsWorld::GetMovedBodies() const {
    return _state->Grains.GetMovedBodies();
}

int PhysicsWorld::CountAwakeBodies() const {
    return _state->Grains.CountAwake() + _state->Bullet.CountAwake();
}

PhysicsStats PhysicsWorld::GetStats() const {
    const State& state = *_state;
    PhysicsStats stats;
    // Walks every slot, free ones included. Faulted bodies still count, since their slots are
    // alive.
    for (const Slot& slot : state.Bodies) {
        if (!slot.Alive) {
            continue;
        }
        ++stats.Bodies;
        stats.DynamicBodies += slot.Desc.Motion == BodyMotion::Dynamic ? 1 : 0;
        stats.ChildBodies += slot.Parent.IsNull() ? 0 : 1;
        stats.Grains += slot.Where == Home::Grains ? 1 : 0;
    }
    const granular::GrainStats grains = state.Grains.GetStats();
    stats.SleepingBodies = grains.Asleep + state.Bullet.CountSleeping();
    // Comes from the grain solver alone; Bullet's contacts are not part of it.
    stats.KeptContacts = grains.KeptContacts;
    return stats;
}

} // namespace engine
