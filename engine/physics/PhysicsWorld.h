#pragma once

#include "engine/core/Result.h"
#include "engine/ecs/Entity.h"
#include "engine/physics/BodyDesc.h"
#include "engine/physics/BodyHandle.h"
#include "engine/physics/Collider.h"
#include "engine/physics/CollisionEvent.h"
#include "engine/physics/MovedBody.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/TriggerEvent.h"

#include <glm/vec3.hpp>

#include <memory>
#include <span>
#include <vector>

namespace engine {

namespace granular {
class GrainSolver;
struct GrainActivity;
} // namespace granular

/// Counts of what a physics world holds (tests, frame reports).
struct PhysicsStats {
    int Bodies = 0;         // every body, children of parents and grains included
    int DynamicBodies = 0;  // awake or asleep
    int SleepingBodies = 0; // dynamic bodies that are asleep
    int ChildBodies = 0;    // static bodies riding with a parent
    int Grains = 0;         // bodies in the granular solver, loose or stuck
    int KeptContacts = 0;   // contacts of sleeping grains, reported from a list
};

/// The bodies of an entity world, kept in step with it by the physics systems (it can be driven
/// directly too). Bodies whose collider is a sand grain (ColliderFlags::Grain) go to the granular
/// solver (engine/physics/granular), which runs on every core; all others go to Bullet, and the
/// static, moved and dynamic ones among them are colliders that grains meet. Grains never push
/// Bullet's bodies. Dynamic bodies fall and collide; static bodies hold still unless their pose is
/// set; a static body with a parent rides with the parent.
///
/// Threading contract: main thread, except the reads of what a step produced (events, moved
/// bodies), which may run in jobs while nothing else uses the world. Step runs the grain solver's
/// work on the job system's threads. Bullet's collision thresholds are process-wide variables;
/// every world sets them to the same values.
class PhysicsWorld {
public:
    explicit PhysicsWorld(const PhysicsSettings& settings = {});
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    const PhysicsSettings& GetSettings() const;

    // [Shapes]

    /// Registers a convex hull of points (in a body's space) for ConvexMesh colliders. A hull
    /// with fewer than four points, or whose points lie in a plane, is refused.
    Result<ConvexMeshHandle> CreateConvexMesh(std::span<const glm::vec3> points);

    // [Bodies]

    /// Makes a body. Refuses, with a message naming the owner, the field and the value: a
    /// degenerate shape, a non-finite pose or velocity, a dynamic body without a positive mass, a
    /// grain that is not a box or a sphere or is a trigger, a shape that grains cannot meet.
    Result<BodyHandle> CreateBody(const BodyDesc& desc);

    /// What CreateBody would refuse the body for, without making it.
    Result<void> CheckBody(const BodyDesc& desc) const;

    /// Makes a static body that rides with parent: desc.Pose is in the parent's space and
    /// parentPose is where the parent is now. Triggers cannot be children.
    Result<BodyHandle> CreateChildBody(const BodyDesc& desc, Entity parent,
                                       const BodyPose& parentPose);

    /// Removes the body; bodies asleep on it or near it wake. Stale handles are ignored.
    void DestroyBody(BodyHandle body);

    bool IsValid(BodyHandle body) const;

    /// The body made for owner, or a null handle.
    BodyHandle FindBody(Entity owner) const;

    /// What the body was made with, with Pose and Speed as last set or stepped (a child's pose in
    /// its parent's space).
    BodyDesc GetDesc(BodyHandle body) const;

    /// The parent of a child body, or null.
    Entity GetParent(BodyHandle body) const;

    /// True for a body whose state stopped being finite in a step: it is out of the simulation.
    bool IsFaulted(BodyHandle body) const;

    /// True for a body in the granular solver.
    bool IsGrain(BodyHandle body) const;

    /// The parents that have children, in entity order.
    void GetParents(std::vector<Entity>& out) const;

    /// Teleports a dynamic body and sets its velocity; wakes it.
    void SetDynamicState(BodyHandle body, const BodyPose& pose, const Velocity& speed);

    /// Moves a static body without a parent; from then on it moves as a kinematic body, so what
    /// rests on it is carried and what it meets is pushed. Bodies asleep near it wake.
    void SetStaticPose(BodyHandle body, const BodyPose& pose);

    /// Moves a child within its parent's space.
    void SetChildPose(BodyHandle body, const BodyPose& local);

    /// Moves every child of parent with it. Bodies asleep on them wake.
    void SetParentPose(Entity parent, const BodyPose& pose);

    /// Where the children of parent think it is, or null when it has none.
    const BodyPose* FindParentPose(Entity parent) const;

    /// The body's pose in world space now.
    BodyPose GetWorldPose(BodyHandle body) const;

    bool IsSleeping(BodyHandle body) const;

    // [Simulation]

    /// Advances by dt seconds (at most the settings' MaxStep; nothing for dt <= 0): Bullet first,
    /// then the grains against where Bullet's bodies are now. Then gathers the events and the
    /// moved bodies, and puts quiet bodies to sleep.
    void Step(float dt);

    /// Pairs in contact during the last step, at least one raising collision events, each once:
    /// the grains' (see GrainSolver::GetCollisionEvents), then Bullet's in its own deterministic
    /// order.
    std::span<const CollisionEvent> GetCollisionEvents() const;

    /// Trigger overlaps during the last step, ordered as the collision events.
    std::span<const TriggerEvent> GetTriggerEvents() const;

    /// Dynamic bodies the last step moved (or stopped, when they fell asleep).
    std::span<const MovedBody> GetMovedBodies() const;

    /// Walks every body: for tests and reports, not for every frame.
    PhysicsStats GetStats() const;

    /// Dynamic bodies being simulated (not asleep).
    int CountAwakeBodies() const;

    // [State]

    /// Appends everything the world needs to go on as it would have: its hulls, every body and
    /// the grain solver's whole state, so that grains go on bit for bit. Bullet's own caches are
    /// not kept: its moving bodies (none in the game's main scene) go on from pose and velocity.
    void SaveState(std::vector<uint8_t>& bytes) const;

    /// Puts the world back as SaveState found it. Refuses, changing nothing, bytes that are not a
    /// whole saved state of this version (the message says what is wrong).
    Result<void> RestoreState(std::span<const uint8_t> bytes);

    /// What the sand did in the last step (grains that landed, how fast it slides).
    const granular::GrainActivity& GetGrainActivity() const;

    /// The granular solver, for what only grains have (their state's hash, their counts).
    const granular::GrainSolver& GetGrainSolver() const;

    struct State;

private:
    std::unique_ptr<State> _state;
};

} // namespace engine
