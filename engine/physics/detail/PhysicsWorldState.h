#pragma once

// The inside of PhysicsWorld, shared by its source files only. Bullet types are declared, not
// included: Bullet's headers stay in the .cpp files.

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/BulletShapes.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

class btCollisionObject;
class btCollisionShape;
class btCompoundShape;
class btDefaultCollisionConfiguration;
class btOverlappingPairCache;
struct btBroadphaseProxy;
class btCollisionDispatcher;
class btDiscreteDynamicsWorld;
class btPersistentManifold;
class btRigidBody;
class btSequentialImpulseConstraintSolver;
struct btDbvtBroadphase;

namespace engine::detail {

// Broadphase groups: fixed bodies (static, kinematic, asleep, cells) never pair with each other.
inline constexpr int GROUP_MOVING = 1;
inline constexpr int GROUP_FIXED = 2;
inline constexpr int GROUP_TRIGGER = 4;

enum class BodyKind : uint8_t {
    Dynamic,   // awake or asleep (asleep: a fixed object in Bullet)
    Static,    // a fixed object that never moved
    Kinematic, // a static body that has been moved
    Child,     // a child shape of a cell
    Faulted,   // left Bullet after its state stopped being finite; kept so it is not remade
};

struct ShapeKey {
    ColliderShape Shape;
    float X, Y, Z, Radius, HalfHeight;
    int32_t Mesh;
    float Margin;

    friend bool operator<(const ShapeKey& a, const ShapeKey& b) {
        return std::tie(a.Shape, a.X, a.Y, a.Z, a.Radius, a.HalfHeight, a.Mesh, a.Margin)
               < std::tie(b.Shape, b.X, b.Y, b.Z, b.Radius, b.HalfHeight, b.Mesh, b.Margin);
    }
};

// One Bullet shape used by every body with the same geometry (thousands of grains share one).
struct SharedShape {
    std::unique_ptr<btCollisionShape> Shape;
    int Users = 0;
};

struct Body {
    uint32_t Generation = 1;
    bool Alive = false;
    BodyKind Kind = BodyKind::Static;
    BodyDesc Desc;
    ColliderSizes Sizes;
    std::unique_ptr<btRigidBody> Object; // null for children
    SharedShape* Shape = nullptr;
    std::vector<btBroadphaseProxy*> Partners; // the broadphase pairs of its object
    // Children.
    Entity Parent;
    int32_t Cell = -1;
    int32_t ChildIndex = -1;

    // Dynamic bodies.
    bool Asleep = false;
    int32_t ListIndex = -1; // in the awake or the asleep list
    float QuietTime = 0.0f;
    bool FreezePending = false;
    bool Touching = false;   // touched a body that holds still during the last step
    int32_t MovedIndex = -1; // in the last step's moved list
    bool WakePending = false;

    // Kinematic bodies.
    bool Moving = false;
    uint32_t MovedStep = 0;
};

// A contact between two bodies that both hold still, taken out of Bullet's pair cache when the
// second of them fell asleep and reported from here each step while both keep still: a settled
// heap then costs Bullet nothing, yet every pair in contact is still named every step.
struct KeptContact {
    int32_t A = -1;
    int32_t B = -1;
    uint32_t EpochA = 0, EpochB = 0; // of ContactEpochs when kept
    bool IsTrigger = false;
    CollisionEvent Collision;
    TriggerEvent Trigger;
};

struct CellKey {
    Entity Parent;
    int32_t X = 0, Y = 0, Z = 0;
    float Friction = 0.0f;
    float Restitution = 0.0f;

    friend bool operator==(const CellKey&, const CellKey&) = default;
};

struct CellKeyHash {
    size_t operator()(const CellKey& key) const noexcept {
        size_t hash = std::hash<Entity>{}(key.Parent);
        for (const int32_t value : {key.X, key.Y, key.Z}) {
            hash = hash * 1000003u ^ std::hash<int32_t>{}(value);
        }
        return hash ^ (std::hash<float>{}(key.Friction) * 31u)
               ^ std::hash<float>{}(key.Restitution);
    }
};

// A compound body carrying the children of one parent that lie in one cell of its space.
struct Cell {
    bool Alive = false;
    CellKey Key;
    std::unique_ptr<btCompoundShape> Shape;
    std::unique_ptr<btRigidBody> Object;
    std::vector<int32_t> Children;            // body slots by child index in the compound
    std::vector<btBroadphaseProxy*> Partners; // the broadphase pairs of its object
    bool Dirty = false;                       // children changed: bounds to refresh before the step
    bool Moving = false;                      // its parent moved since the last step
};

struct ParentGroup {
    BodyPose Pose;     // where the parent is now
    BodyPose StepPose; // where it was at the last step: the cells' velocity spans the two
    std::vector<int32_t> Cells;
    bool Moving = false;
    uint32_t MovedStep = 0;
};

// User index of a cell's collision object (roots use their body slot).
inline int32_t CellUserIndex(int32_t cell) {
    return -2 - cell;
}

inline int32_t CellFromUserIndex(int32_t userIndex) {
    return -2 - userIndex;
}

} // namespace engine::detail

namespace engine {

struct PhysicsWorld::State {
    explicit State(const PhysicsSettings& settings);
    ~State();

    // [Bullet]
    PhysicsSettings Settings;
    std::unique_ptr<btDefaultCollisionConfiguration> Configuration;
    std::unique_ptr<btCollisionDispatcher> Dispatcher;
    std::unique_ptr<btOverlappingPairCache> PairCache;
    std::unique_ptr<btDbvtBroadphase> Broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> Solver;
    std::unique_ptr<btDiscreteDynamicsWorld> Dynamics;

    // [Shapes]
    std::vector<detail::ConvexMeshData> Meshes;
    std::map<detail::ShapeKey, detail::SharedShape> Shapes;

    // [Bodies]
    std::vector<detail::Body> Bodies;
    std::vector<int32_t> FreeBodies;
    std::vector<int32_t> BodyByEntity; // body slot by entity index, -1 for none
    std::vector<int32_t> Awake;        // dynamic bodies simulated, in the order they woke
    std::vector<int32_t> Asleep;       // dynamic bodies asleep, in the order they fell asleep
    std::vector<int32_t> MovingKinematics;
    uint32_t StepCount = 1; // stamps of moves; the step after a move puts the mover back to rest

    // [Cells]
    std::vector<detail::Cell> Cells;
    std::vector<int32_t> FreeCells;
    std::unordered_map<detail::CellKey, int32_t, detail::CellKeyHash> CellByKey;
    std::unordered_map<Entity, detail::ParentGroup> Parents;
    std::vector<int32_t> DirtyCells;
    std::vector<Entity> MovingParents;

    // [Sleep]
    std::vector<glm::vec3> PendingWakeBoxes; // low, high pairs of bodies that went
    std::vector<int32_t> FreezeCandidates;
    std::vector<std::pair<int32_t, int32_t>> QuietContacts; // candidates touching candidates
    std::vector<int32_t> SleepGroups; // union-find parents by slot, for the candidates
    std::vector<int32_t> WakeRequests;
    std::vector<const btPersistentManifold*> Predictive;
    std::vector<detail::KeptContact> KeptContacts; // in the order their bodies fell asleep
    // By slot, bumped whenever the contacts kept for a body stop being true (it woke, was moved
    // or went): dense, so checking every kept contact each step stays in cache.
    std::vector<uint32_t> ContactEpochs;

    // [Step results]
    std::vector<CollisionEvent> Collisions;
    std::vector<TriggerEvent> Triggers;
    std::vector<MovedBody> Moved;

    // Bodies (PhysicsWorld.cpp).
    detail::Body* Find(BodyHandle handle);
    const detail::Body* Find(BodyHandle handle) const;

    detail::Body& At(int32_t slot) { return Bodies[static_cast<size_t>(slot)]; }

    int32_t AllocateBody();
    void ReleaseBody(int32_t slot);
    detail::SharedShape& AcquireShape(const Collider& collider);
    void ReleaseShape(detail::SharedShape* shape);
    float MarginFor(const detail::ColliderSizes& sizes) const;
    void AddRoot(detail::Body& body, int32_t slot);
    void RemoveRoot(detail::Body& body);
    void LinkEntity(Entity owner, int32_t slot);
    void UnlinkEntity(Entity owner, int32_t slot);
    void MakeKinematic(detail::Body& body);
    void AddToList(std::vector<int32_t>& list, int32_t slot);
    void RemoveFromList(std::vector<int32_t>& list, int32_t slot);

    // Sleep (PhysicsWorldStep.cpp).
    void Freeze(int32_t slot);
    void Wake(int32_t slot);
    void WakePendingBoxes();
    void QueueWakeAround(const btRigidBody& object);
    void NoteContactForSleep(detail::Body& body, const detail::Body& other, float distance);
    void KeepContactsOf(int32_t slot);

    void EndKeptContacts(int32_t slot) { ++ContactEpochs[static_cast<size_t>(slot)]; }

    void FindPairsOf(btRigidBody& object);
    bool HoldsStill(const btCollisionObject& object) const;
    bool IsCurrent(const detail::KeptContact& contact) const;
    int32_t FindSleepGroup(int32_t slot);

    // Cells (PhysicsWorld.cpp).
    int32_t FindOrMakeCell(const detail::CellKey& key, const BodyPose& parentPose);
    void AddChild(int32_t slot, const BodyPose& parentPose);
    void RemoveChild(int32_t slot);
    void MoveParent(Entity parent, const BodyPose& pose);
    void RefreshDirtyCells();
    detail::CellKey KeyFor(Entity parent, const BodyDesc& desc) const;

    // The partners of a proxy's object (PhysicsWorldStep.cpp).
    std::vector<btBroadphaseProxy*>& PartnersOf(const btBroadphaseProxy& proxy);

    // Step (PhysicsWorldStep.cpp).
    void PrepareStep(float dt);
    void MoveCellsOf(Entity parent, float dt);
    void CollectMoved(float dt);
    void CollectEvents();
    void AddEvent(const btPersistentManifold& manifold, detail::KeptContact* keep);
    void ApplySleepChanges();
};

namespace detail {

/// A broadphase pair cache that removes a proxy's pairs in time of its degree (made in
/// PhysicsWorldStep.cpp).
std::unique_ptr<btOverlappingPairCache> CreatePairCache(PhysicsWorld::State& state);

/// Bullet's dynamics world with continuous collision against fixed bodies only (made in
/// PhysicsWorldStep.cpp): falling grains cannot pass through the paper, and the stream does not
/// pay for sweeps against the grains around it.
std::unique_ptr<btDiscreteDynamicsWorld>
CreateDynamicsWorld(btCollisionDispatcher& dispatcher, btDbvtBroadphase& broadphase,
                    btSequentialImpulseConstraintSolver& solver,
                    btDefaultCollisionConfiguration& configuration);

/// Takes a body that fell asleep out of the world's moving bodies, and puts it back when it wakes.
void LeaveMovingList(btDiscreteDynamicsWorld& world, btRigidBody& body);
void JoinMovingList(btDiscreteDynamicsWorld& world, btRigidBody& body);

/// The manifolds that the last step's continuous collision made (they hold no contact), sorted
/// by address.
void GetPredictiveManifolds(const btDiscreteDynamicsWorld& world,
                            std::vector<const btPersistentManifold*>& out);

} // namespace detail

} // namespace engine
