#pragma once

// The inside of GrainSolver, shared by its source files only.

#include "engine/physics/granular/GrainGrid.h"
#include "engine/physics/granular/GrainSolver.h"

#include <glm/common.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace engine::granular {

enum class GrainList : uint8_t {
    None, // a free id
    Awake,
    Asleep,
    Stuck,
};

// What an id names; the lists hold the state itself.
struct GrainSlot {
    GrainList List = GrainList::None;
    int32_t Index = -1; // in its list (for Stuck: in its group's list)
    int32_t Group = -1; // stuck grains: their parent's group
    Entity Owner;
    GrainMaterial Material;
};

// A pose as a substep sees it, with its inverse at hand.
struct FramePose {
    glm::vec3 Position{0.0f};
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat Inverse{1.0f, 0.0f, 0.0f, 0.0f};

    glm::vec3 ToLocal(glm::vec3 p) const { return Inverse * (p - Position); }

    glm::vec3 ToWorld(glm::vec3 p) const { return Position + Rotation * p; }
};

// Loose grains being simulated, one array per field, in a dense order that only changes where
// the solver changes it (deterministically). An entry whose Slot is -1 went and waits for the
// next compaction.
struct AwakeGrains {
    std::vector<glm::vec3> Position;
    std::vector<glm::vec3> Previous; // at the start of the substep
    std::vector<glm::vec3> Velocity;
    std::vector<glm::vec3> Predicted;  // velocity before the contacts of the substep
    std::vector<glm::vec3> Shift;      // of the substep: moves that are no speed (see Push)
    std::vector<glm::vec3> Drag;       // of the substep: what friction with surfaces gave
    std::vector<uint8_t> Touching;     // it touched something in the substep
    std::vector<uint8_t> Contacted;    // in the step
    std::vector<uint8_t> WasContacted; // in the step before (1 for a sleeper that woke)
    std::vector<glm::vec3> Spin;       // radians per second, world axes
    std::vector<glm::vec3> Turn;       // rotation vector of the substep so far
    std::vector<glm::quat> Rotation;
    std::vector<float> Radius;
    std::vector<float> InverseMass;
    std::vector<float> Friction;
    std::vector<float> Gravity; // factor
    std::vector<float> Damping; // linear
    std::vector<float> SpinDamping;
    std::vector<float> QuietTime;
    std::vector<int32_t> Slot;

    size_t Size() const { return Slot.size(); }
};

// Calls visit(a's array, b's array) for every array of two awake lists (either may be const), in
// one fixed order, the order they are saved in: every copy, move and save of the lists goes
// through here, so none can miss one.
template <class A, class B, class Visit>
void ForEachArray(A& a, B& b, const Visit& visit) {
    visit(a.Position, b.Position);
    visit(a.Previous, b.Previous);
    visit(a.Velocity, b.Velocity);
    visit(a.Predicted, b.Predicted);
    visit(a.Shift, b.Shift);
    visit(a.Drag, b.Drag);
    visit(a.Touching, b.Touching);
    visit(a.Contacted, b.Contacted);
    visit(a.WasContacted, b.WasContacted);
    visit(a.Spin, b.Spin);
    visit(a.Turn, b.Turn);
    visit(a.Rotation, b.Rotation);
    visit(a.Radius, b.Radius);
    visit(a.InverseMass, b.InverseMass);
    visit(a.Friction, b.Friction);
    visit(a.Gravity, b.Gravity);
    visit(a.Damping, b.Damping);
    visit(a.SpinDamping, b.SpinDamping);
    visit(a.QuietTime, b.QuietTime);
    visit(a.Slot, b.Slot);
}

// Loose grains asleep: fixed spheres until they wake. An entry whose Slot is -1 woke or went.
struct AsleepGrains {
    std::vector<glm::vec3> Position;
    std::vector<glm::quat> Rotation;
    std::vector<float> Radius;
    std::vector<float> Friction;
    std::vector<int32_t> Slot;

    size_t Size() const { return Slot.size(); }
};

// The stuck grains of one parent, in the parent's space, with their own grid there.
struct StuckGroup {
    Entity Parent;
    bool Alive = false;
    BodyPose Pose;     // now
    BodyPose StepPose; // at the last step
    std::vector<glm::vec3> Position;
    std::vector<glm::quat> Rotation;
    std::vector<float> Radius;
    std::vector<float> Friction;
    std::vector<int32_t> Slot; // -1: went
    int Live = 0;
    GrainGrid Grid;
    bool GridDirty = true;
    glm::vec3 Low{0.0f}; // bounds of the grains in the parent's space
    glm::vec3 High{0.0f};
};

struct GrainCollider {
    bool Alive = false;
    GrainColliderDesc Desc;
    GrainShape Shape;
    BodyPose Pose;     // now
    BodyPose StepPose; // at the last step
    uint32_t Epoch = 0;
};

struct WorldBox {
    glm::vec3 Low{0.0f};
    glm::vec3 High{0.0f};
};

// The world bounds of a box low..high in a body's space, the body at pose.
inline WorldBox BoundsAt(glm::vec3 low, glm::vec3 high, const BodyPose& pose) {
    const glm::mat3 turn = glm::mat3_cast(pose.Rotation);
    const glm::vec3 centre = pose.Position + turn * ((low + high) * 0.5f);
    const glm::vec3 half = (high - low) * 0.5f;
    glm::vec3 reach(0.0f);
    for (int axis = 0; axis < 3; ++axis) {
        reach += glm::abs(turn[axis]) * half[axis];
    }
    return {centre - reach, centre + reach};
}

inline WorldBox Union(const WorldBox& a, const WorldBox& b) {
    return {glm::min(a.Low, b.Low), glm::max(a.High, b.High)};
}

enum class ContactKind : uint8_t {
    Grain,    // an awake grain, by its index in the awake list
    Sleeper,  // by its index in the asleep list
    Stuck,    // by group and index in the group
    Collider, // by collider id
};

struct Contact {
    int32_t Index = 0;
    int16_t Group = 0;
    ContactKind Kind = ContactKind::Grain;
    uint8_t Wakes = 0; // a fast grain touching this sleeper wakes it
};

// A contact of a grain asleep with something that holds still, reported every step while both
// keep still (their epochs unchanged).
struct KeptContact {
    int32_t Grain = -1;
    uint32_t GrainEpoch = 0;
    int32_t Other = -1; // a grain slot, or a collider id
    uint32_t OtherEpoch = 0;
    bool OtherIsCollider = false;
    bool IsTrigger = false;
};

// A grain as the Jacobi passes read it, packed so that a neighbour costs few cache lines: where
// it is with its radius and how it has turned with its friction (both written anew by each pass),
// and where it started the substep with its inverse mass.
struct PassBody {
    glm::vec3 Position{0.0f};
    float Radius = 0.0f;
};

struct PassTurn {
    glm::vec3 Turn{0.0f};
    float Friction = 0.0f;
};

struct PassStart {
    glm::vec3 Previous{0.0f};
    float InverseMass = 0.0f;
};

// What a contact with something fixed gives every pass of a substep alike, worked out once when
// the contact is found: a stuck grain's centre at the end and the start of the substep; for a
// collider, the grain's start in the collider's space then and how deep it was in.
struct FixedContact {
    glm::vec3 Now{0.0f};
    glm::vec3 Before{0.0f};
    float Depth = 0.0f;
};

// Per grain and substep; a sphere touches at most 12 alike.
inline constexpr int MAX_CONTACTS = 24;
// Contacts after those with awake grains whose FixedContact is kept, per grain: a few lines of
// memory a grain, read in a row (the rare grain with more works the rest out every pass).
inline constexpr int FIXED_KEPT = 4;
inline constexpr size_t SORT_FROM = 1024; // fewer awake grains fit the cache in any order

} // namespace engine::granular

namespace engine::granular {

struct GrainSolver::State {
    explicit State(const PhysicsSettings& settings);

    PhysicsSettings Settings;

    std::vector<GrainSlot> Slots;
    // By slot, bumped whenever the contacts kept for the grain stop being true: apart from the
    // slots, so that checking every kept contact each step stays in cache.
    std::vector<uint32_t> Epochs;
    std::vector<int32_t> FreeSlots;
    AwakeGrains Awake;
    AsleepGrains Asleep;
    std::vector<StuckGroup> Groups;
    std::vector<int32_t> FreeGroups;
    std::vector<GrainCollider> Colliders;
    std::vector<int32_t> FreeColliders;
    float MaxRadius = 0.0f;
    bool AwakeHoles = false;     // entries that went, to compact before the step
    size_t AsleepHoleCount = 0;  // entries that woke or went since the list was last compacted
    bool AsleepGridDirty = true; // the whole list must be compacted and sorted into AsleepGrid
    GrainGrid AwakeGrid;
    std::vector<glm::ivec3> SortCells; // scratch of SortAwakeByPlace
    std::vector<uint32_t> SortCodes;
    std::vector<int32_t> SortOrder;
    std::vector<int32_t> SortScratch;
    AwakeGrains SortedGrains; // the awake lists' other buffers, for SortAwakeByPlace
    // Sleepers up to AsleepGridCount are in AsleepGrid; those that fell asleep since, in
    // RecentGrid: a pour adds a few a step to a large picture, which is not sorted again for them.
    GrainGrid AsleepGrid;
    GrainGrid RecentGrid;
    size_t AsleepGridCount = 0;
    size_t RecentCount = 0; // sleepers in RecentGrid when it was built

    // [Wakes]
    std::vector<glm::vec4> WakeSpheres; // centre and radius: sleepers inside wake at the next step
    std::vector<glm::vec3> WakeBoxes;   // low, high pairs, likewise
    std::vector<int32_t> WakeRequests;  // slots of sleepers to wake, in request order
    std::vector<uint8_t> WakeMarks;     // by asleep index: already requested

    // [Substep]
    std::vector<Contact> Contacts; // MAX_CONTACTS per awake grain, those with awake grains first
    std::vector<FixedContact> FixedContacts; // FIXED_KEPT per awake grain
    std::vector<uint8_t> ContactCount;
    std::vector<uint8_t> GrainContactCount; // by awake index: its contacts with awake grains
    std::vector<uint8_t> HasWakes;    // by awake index: a contact of this substep wakes a sleeper
    std::vector<int32_t> WakeAhead;   // by awake index: a sleeper it will hit next substep, or -1
    std::vector<uint8_t> SleepMarks;  // by awake index: 1 quiet and supported, 2 falls asleep
    std::vector<int32_t> SleepGroups; // by awake index: union-find parents of quiet grains
    std::vector<uint32_t> EventStart; // by awake index: its first event in Collisions
    std::vector<std::vector<CollisionEvent>>
        EventRuns;                             // scratch of CollectEvents, by run of grains
    float LastSubstep = 0.0f;                  // seconds
    std::vector<PassBody> Bodies, BodyScratch; // the two buffers of the Jacobi passes
    std::vector<PassTurn> Turns, TurnScratch;
    std::vector<PassStart> Starts;
    std::vector<glm::vec3> ColliderTurn; // rotation vectors over the substep, by collider
    std::vector<glm::vec3> GroupTurn;    // by group
    std::vector<FramePose> ColliderFrom, ColliderTo;  // by collider id, this substep
    std::vector<FramePose> GroupFrom, GroupTo;        // by group
    std::vector<glm::vec3> ColliderLow, ColliderHigh; // swept bounds over the step, world space
    std::vector<int32_t> LiveColliders;               // solid ones
    std::vector<int32_t> LiveTriggers;
    std::vector<int32_t> LiveGroups;

    // [Kept contacts] Collision events of the kept contacts lie at the front of Collisions.
    std::vector<KeptContact> Kept;
    std::vector<KeptContact> KeptForTriggers; // beside KeptTriggers
    std::vector<TriggerEvent> KeptTriggers;
    std::vector<KeptContact> PendingKept;          // of grains that fell asleep in the last step
    std::vector<CollisionEvent> PendingKeptEvents; // beside PendingKept, for collisions
    std::vector<TriggerEvent> PendingKeptTriggers; // beside PendingKept, for triggers
    bool KeptStale = false; // an epoch moved since the kept contacts were checked

    // [Step results]
    std::vector<CollisionEvent> Collisions;
    std::vector<TriggerEvent> Triggers;
    std::vector<MovedBody> Moved;
    std::vector<Entity> Faulted;
    GrainActivity Activity;
    std::vector<GrainActivity> ActivityParts; // by chunk of the awake list

    // Lifecycle (GrainSolver.cpp).
    bool IsMoving(const GrainCollider& collider) const {
        return !(collider.Pose == collider.StepPose);
    }

    bool IsMoving(const StuckGroup& group) const { return !(group.Pose == group.StepPose); }

    // Grid cells span the widest contact a query looks for.
    float CellSize() const {
        return std::max(2.0f * MaxRadius * (1.0f + Settings.Grains.SearchMargin), 1.0e-3f);
    }

    GrainSlot& At(int32_t slot) { return Slots[static_cast<size_t>(slot)]; }

    const GrainSlot& At(int32_t slot) const { return Slots[static_cast<size_t>(slot)]; }

    int32_t AllocateSlot(Entity owner, const GrainMaterial& material);
    void ReleaseSlot(int32_t slot);
    void AppendAwake(int32_t slot, const BodyPose& pose, const Velocity& speed);
    void BumpEpoch(int32_t slot);
    void QueueWakeBox(const GrainShape& shape, const BodyPose& pose);
    int32_t FindGroup(Entity parent) const;
    int32_t MakeGroup(Entity parent, const BodyPose& pose);
    void CompactLists();
    void SortAwakeByPlace();

    // Step (GrainStep.cpp).
    void PrepareStep(float dt);
    void Substep(float h, float from, float to);
    void FindContacts(float h);

    struct PassInput {
        const PassBody* Body;
        const PassTurn* Turn;
    };

    struct PassOutput {
        PassBody* Body;
        PassTurn* Turn;
    };

    /// A grain of radius r starting the substep at x0, against a collider, as FixedContact.
    FixedContact StartAgainst(size_t collider, glm::vec3 x0, float r) const;
    void SolvePass(PassInput in, PassOutput out);
    void UpdateVelocities(float h);
    void TurnGrains(float dt);
    void CollectMoved();
    void MeasureActivity();
    void CheckFinite();

    // Sleep (GrainSleep.cpp).
    void WakeAroundChanges();
    void RequestWake(int32_t asleepIndex);
    void QueueWakesFromContacts();
    void MoveWokenToAwake();
    void ChooseSleepers(float dt);
    int32_t FindSleepGroup(int32_t index);
    void CommitSleepers();
    bool IsCurrent(const KeptContact& kept) const;
    std::vector<uint8_t> KeptLive; // scratch of DropStaleKept
    std::vector<uint32_t> KeptChunkStart;
    std::vector<KeptContact> KeptScratch;
    std::vector<CollisionEvent> EventScratch;
    void DropStaleKept();
    void AdoptPendingKept();
    void RebuildGrids();
    void CompactAsleep();

    /// Calls visit(asleep index, position) for the sleepers near p, as GrainGrid::ForEachNear.
    template <class Visit>
    void ForEachSleeperNear(glm::vec3 p, Visit&& visit) const {
        AsleepGrid.ForEachNear(p, visit);
        const auto recent = static_cast<int32_t>(AsleepGridCount);
        RecentGrid.ForEachNear(p, [&](int32_t s, glm::vec3 q) { visit(s + recent, q); });
    }

    void GatherLiveColliders();

    // Events (GrainEvents.cpp).
    void CollectEvents();
    void KeepContactsOf(size_t grain);
};

} // namespace engine::granular
