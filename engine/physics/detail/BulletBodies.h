#pragma once

// The bodies of a PhysicsWorld that are not sand grains, in a Bullet world. Bullet types are
// declared, not included: Bullet's headers stay in the .cpp file.

#include "engine/core/ByteStream.h"
#include "engine/core/Result.h"
#include "engine/ecs/Entity.h"
#include "engine/physics/BodyDesc.h"
#include "engine/physics/CollisionEvent.h"
#include "engine/physics/MovedBody.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/TriggerEvent.h"
#include "engine/physics/detail/BulletShapes.h"

#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

class btCollisionShape;
class btRigidBody;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btBroadphaseInterface;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;

namespace engine::detail {

/// Static, kinematic and dynamic rigid bodies, triggers, and static bodies riding with a parent,
/// stepped by Bullet on the calling thread. Bullet's own sleeping puts quiet islands to rest;
/// their contacts stay in Bullet's manifolds and keep being reported.
class BulletBodies {
public:
    explicit BulletBodies(const PhysicsSettings& settings);
    ~BulletBodies();
    BulletBodies(const BulletBodies&) = delete;
    BulletBodies& operator=(const BulletBodies&) = delete;

    /// A body for a sound desc (the caller checked it). Returns its slot.
    int32_t Create(const BodyDesc& desc, std::span<const ConvexMeshData> meshes);

    /// A static body riding with parent: desc.Pose is in the parent's space.
    int32_t CreateChild(const BodyDesc& desc, std::span<const ConvexMeshData> meshes, Entity parent,
                        const BodyPose& parentPose);

    void Destroy(int32_t slot);

    void SetDynamicState(int32_t slot, const BodyPose& pose, const Velocity& speed);

    /// Moves a static root; from then on it moves as a kinematic body.
    void SetStaticPose(int32_t slot, const BodyPose& pose);

    void SetChildPose(int32_t slot, const BodyPose& local);

    void SetParentPose(Entity parent, const BodyPose& pose);

    const BodyPose* FindParentPose(Entity parent) const;

    /// Appends the parents that have children here.
    void AddParents(std::vector<Entity>& out) const;

    BodyPose GetWorldPose(int32_t slot) const;

    /// The pose and velocity of a body as Bullet has them (for a child: in its parent's space).
    BodyPose GetPose(int32_t slot) const;
    Velocity GetVelocity(int32_t slot) const;

    bool IsSleeping(int32_t slot) const;

    /// Steps Bullet (dt > 0) and gathers its events and moved bodies; a body whose state stops
    /// being finite leaves Bullet and is listed in the faulted slots.
    void Step(float dt);

    std::span<const CollisionEvent> GetCollisionEvents() const { return _collisions; }

    std::span<const TriggerEvent> GetTriggerEvents() const { return _triggers; }

    std::span<const MovedBody> GetMovedBodies() const { return _moved; }

    std::span<const int32_t> GetFaulted() const { return _faulted; }

    int CountAwake() const;

    int CountSleeping() const;

    /// Writes every body (what it was made with, where it is, how fast, whether it sleeps) and
    /// the lists that order the next step. Bullet's own caches (contact points, the solver's warm
    /// start) are not kept: a moving body restored goes on from its pose and velocity.
    void SaveState(ByteWriter& out) const;

    /// Makes the bodies SaveState wrote, in the same slots; false for bytes that do not read.
    bool RestoreState(ByteReader& in, std::span<const ConvexMeshData> meshes);

private:
    struct Body;
    struct Shared;

    Body& At(int32_t slot);
    const Body& At(int32_t slot) const;
    btCollisionShape* AcquireShape(const Collider& collider,
                                   std::span<const ConvexMeshData> meshes);
    void ReleaseShape(btCollisionShape* shape);
    int32_t Allocate();
    void Build(int32_t slot, const BodyDesc& desc, std::span<const ConvexMeshData> meshes);
    void RemoveAll();
    void PlaceChild(Body& body, const BodyPose& parentPose);
    void PrepareStep();
    void CollectMoved();
    void CollectEvents();

    PhysicsSettings _settings;
    std::unique_ptr<btDefaultCollisionConfiguration> _configuration;
    std::unique_ptr<btCollisionDispatcher> _dispatcher;
    std::unique_ptr<btBroadphaseInterface> _broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> _solver;
    std::unique_ptr<btDiscreteDynamicsWorld> _world;
    std::vector<std::unique_ptr<Body>> _bodies;
    std::vector<int32_t> _free;
    std::vector<int32_t> _dynamic;    // slots of dynamic bodies in Bullet, in the order they came
    std::vector<int32_t> _kinematics; // moved static bodies, until they come to rest
    std::unordered_map<Entity, std::vector<int32_t>> _children;
    std::unordered_map<Entity, BodyPose> _parentPoses;
    std::vector<std::unique_ptr<Shared>> _shapes;
    uint32_t _stepCount = 1;
    std::vector<CollisionEvent> _collisions;
    std::vector<TriggerEvent> _triggers;
    std::vector<MovedBody> _moved;
    std::vector<int32_t> _faulted;
};

} // namespace engine::detail
