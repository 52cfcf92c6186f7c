#pragma once

#include "engine/core/Result.h"
#include "engine/ecs/Entity.h"
#include "engine/physics/BodyDesc.h"
#include "engine/physics/CollisionEvent.h"
#include "engine/physics/MovedBody.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/TriggerEvent.h"
#include "engine/physics/Velocity.h"
#include "engine/physics/granular/GrainShape.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace engine::granular {

/// What one grain is made of.
struct GrainMaterial {
    float Radius = 0.025f;      // units: grains collide as spheres
    float InverseMass = 100.0f; // 1 / mass units
    float Friction = 1.0f;      // a pair uses the product of both
    float GravityFactor = 1.0f;
    float LinearDamping = 0.0f;  // share of the speed lost per second
    float AngularDamping = 0.1f; // share of the spin lost per second
    bool RaisesEvents = true;
};

/// What a collider is to grains besides its shape.
struct GrainColliderDesc {
    Entity Owner;
    float Friction = 0.5f;
    bool RaisesEvents = false;
    bool IsTrigger = false; // grains pass through; overlaps are reported as trigger events
};

/// Counts of what the solver holds (tests, reports).
struct GrainStats {
    int Awake = 0;
    int Asleep = 0;
    int Stuck = 0;
    int Colliders = 0;
    int Parents = 0;
    int KeptContacts = 0; // contacts of sleepers, reported every step from a list
};

/// What the sand did in the last step, for what follows it (the sound of sand): at no cost per
/// grain beyond the step's own work.
struct GrainActivity {
    int Awake = 0;
    int Landed = 0; // grains that touched something this step and nothing the step before
    float SlidingSpeed = 0.0f; // the summed speed of grains moving while they touch something, u/s
};

/// Sand grains as spheres, moved by position-based contacts with static and kinetic friction, in
/// fixed substeps, on every core. Each grain gathers the corrections of its own contacts in a
/// fixed order in Jacobi passes, so a step gives the same bits on any number of threads (and, with
/// the same build, on any machine: no fused multiply-adds, no library mathematics but sqrt).
///
/// Grains meet colliders (boxes, spheres, capsules, convex hulls; static, moved by a system or
/// moved by another solver), stuck grains (fixed spheres in the space of a parent, which cost
/// nothing to move with it) and each other. A collider that moves carries and pushes grains and
/// never lets one through: a grain is solved in the collider's own space, from the side it was on
/// at the start of the substep. Grains at rest fall asleep and cost nothing until a faster grain
/// touches them, what they rest on moves or goes, or a system sets their state.
///
/// What it does not do: grains never push colliders (a dynamic body elsewhere is a moving
/// collider to them), stuck grains never move against their parent, and grains do not roll: their
/// spin comes from the way they slide over what they touch, and only turns them.
///
/// Threading contract: one thread drives it (the main thread); Step runs its work on the job
/// system's threads and returns when it is done.
class GrainSolver {
public:
    explicit GrainSolver(const PhysicsSettings& settings);
    ~GrainSolver();
    GrainSolver(const GrainSolver&) = delete;
    GrainSolver& operator=(const GrainSolver&) = delete;

    // [Grains] Ids stay valid until the grain is removed.

    /// A loose grain, awake, at pose in world space.
    int32_t AddGrain(Entity owner, const GrainMaterial& material, const BodyPose& pose,
                     const Velocity& speed);

    /// A grain stuck to parent at local (in the parent's space); parentPose: where the parent is.
    int32_t AddStuckGrain(Entity owner, const GrainMaterial& material, Entity parent,
                          const BodyPose& local, const BodyPose& parentPose);

    /// Takes a grain out; grains asleep on it or beside it wake.
    void RemoveGrain(int32_t grain);

    /// Teleports a loose grain and sets its velocity; wakes it.
    void SetGrainState(int32_t grain, const BodyPose& pose, const Velocity& speed);

    /// Moves a stuck grain within its parent's space.
    void SetStuckPose(int32_t grain, const BodyPose& local);

    /// World pose of a loose grain; for a stuck grain its pose in the parent's space.
    BodyPose GetPose(int32_t grain) const;

    BodyPose GetWorldPose(int32_t grain) const;

    /// Zero for grains asleep or stuck.
    Velocity GetVelocity(int32_t grain) const;

    bool IsAsleep(int32_t grain) const;

    bool IsStuck(int32_t grain) const;

    /// The parent of a stuck grain, else null.
    Entity GetParent(int32_t grain) const;

    const GrainMaterial& GetMaterial(int32_t grain) const;

    // [Parents]

    /// Moves every stuck grain of parent with it; what rests on them wakes.
    void SetParentPose(Entity parent, const BodyPose& pose);

    /// Where the stuck grains of parent think it is, or null when it has none.
    const BodyPose* FindParentPose(Entity parent) const;

    /// The parents that have stuck grains, in entity order.
    void GetParents(std::vector<Entity>& out) const;

    // [Colliders]

    int32_t AddCollider(const GrainColliderDesc& desc, GrainShape shape, const BodyPose& pose);

    /// Moves a collider; over the next step it moves from its last pose to this one.
    void SetColliderPose(int32_t collider, const BodyPose& pose);

    void RemoveCollider(int32_t collider);

    // [Step]

    /// Advances by dt seconds (nothing for dt <= 0), then gathers the step's events, the grains
    /// it moved, and puts quiet grains to sleep.
    void Step(float dt);

    /// Pairs in contact at the end of the last step, each once: first those of grains asleep (in
    /// the order they fell asleep), then those of grains awake, in the order of the grain lists.
    /// Callers may append to it until the next step.
    std::vector<CollisionEvent>& GetCollisionEvents();

    /// Grains overlapping triggers at the end of the last step.
    std::vector<TriggerEvent>& GetTriggerEvents();

    /// Grains the last step moved (or stopped, when they fell asleep). Callers may append.
    std::vector<MovedBody>& GetMovedBodies();

    /// Grains taken out in the last step because their state stopped being finite.
    std::span<const Entity> GetFaulted() const;

    int CountAwake() const;

    /// What the last step did; zero before the first.
    const GrainActivity& GetActivity() const;

    GrainStats GetStats() const;

    /// Appends everything the solver needs to go on exactly as it would have: grains awake and
    /// asleep with their contacts, stuck grains, colliders, what the last step produced. The same
    /// build reads it back.
    void SaveState(std::vector<uint8_t>& bytes) const;

    /// Puts the solver back as SaveState found it (the settings are this solver's own). Refuses,
    /// changing nothing, bytes that are not a whole saved state of this version.
    Result<void> RestoreState(std::span<const uint8_t> bytes);

    /// A hash of every grain's state (positions, velocities, spins, rotations, lists), for
    /// checking that runs agree bit for bit.
    uint64_t HashState() const;

    struct State;

private:
    std::unique_ptr<State> _state;
};

} // namespace engine::granular
