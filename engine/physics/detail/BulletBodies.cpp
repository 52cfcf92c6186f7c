/*
 * Keeps a Bullet world whose bodies are addressed by slot number: creating fills a slot, setters
 * write poses and speeds into the Bullet object, and Step runs the simulation, then gathers moved
 * bodies, faults, collisions and triggers into lists that the next Step clears. Bodies of equal
 * geometry share one counted shape, and children follow a stored parent pose. _dynamic lists the
 * slots being simulated and _kinematics those moved lately, which a later step puts to rest.
 * SaveState and RestoreState handle the same fields in the same order, so a change to one needs
 * the other.
 */
#include "engine/physics/detail/BulletBodies.h"

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/physics/BulletMemory.h"
#include "engine/physics/detail/BulletConversions.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace engine::detail {

namespace {

// SaveState writes these values into the stream, so reordering them changes what an existing saved
// state means.
enum class Kind : uint8_t {
    Dynamic,
    Static,    // a root that never moved
    Kinematic, // a root that a system moved
    Child,     // rides with its parent
    Faulted,   // left Bullet after its state stopped being finite
};

bool IsFinite(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// Brings a moved static body to rest: the step turned its last move into a velocity, which must
// not carry on.
void PutToRest(btRigidBody& object) {
    const btVector3 zero(0.0f, 0.0f, 0.0f);
    object.setLinearVelocity(zero);
    object.setAngularVelocity(zero);
    object.setInterpolationLinearVelocity(zero);
    object.setInterpolationAngularVelocity(zero);
    // The next move's velocity is measured from this transform, so it must match where the body
    // now stands.
    object.setInterpolationWorldTransform(object.getWorldTransform());
    object.setActivationState(ISLAND_SLEEPING);
}

} // namespace

// Desc is kept current rather than left as it was at creation: setters and CollectMoved write the
// latest pose and speed into it. Object is owned here, while Shape is borrowed from _shapes and
// must be given back through ReleaseShape.
struct BulletBodies::Body {
    Kind What = Kind::Static;
    BodyDesc Desc;
    std::unique_ptr<btRigidBody> Object;
    btCollisionShape* Shape = nullptr;
    Entity Parent;
    BodyPose Local;         // children: in the parent's space
    uint32_t MovedStep = 0; // kinematic and child bodies: the step count when last moved
    bool Moving = false;    // in _kinematics
    // Position of this slot in _dynamic, so that Destroy can take it out without a search.
    int32_t DynamicIndex = -1;
};

// One Bullet shape for every body of the same geometry.
struct BulletBodies::Shared {
    std::tuple<ColliderShape, float, float, float, float, float, int32_t> Key;
    std::unique_ptr<btCollisionShape> Shape;
    int Users = 0;
};

BulletBodies::BulletBodies(const PhysicsSettings& settings)
    : _settings(settings) {
    SetUpBullet();
    _configuration = std::make_unique<btDefaultCollisionConfiguration>();
    _dispatcher = std::make_unique<btCollisionDispatcher>(_configuration.get());
    _broadphase = std::make_unique<btDbvtBroadphase>();
    _solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    _world = std::make_unique<btDiscreteDynamicsWorld>(_dispatcher.get(), _broadphase.get(),
                                                       _solver.get(), _configuration.get());
    _world->setGravity(ToBullet(settings.Gravity));
    // Bullet then refreshes the bounds of active objects only, so code that moves a body by hand
    // must call updateSingleAabb itself.
    _world->setForceUpdateAllAabbs(false);
    btContactSolverInfo& solver = _world->getSolverInfo();
    solver.m_numIterations = std::max(1, settings.SolverIterations);
}

BulletBodies::~BulletBodies() {
    RemoveAll();
    // The world holds plain pointers to the dispatcher, broadphase, solver and configuration, so
    // it has to go before them.
    _world.reset();
}

void BulletBodies::RemoveAll() {
    // Bullet's world touches its objects when it goes: take them out while they exist.
    for (const std::unique_ptr<Body>& body : _bodies) {
        if (body != nullptr && body->Object != nullptr && body->What != Kind::Faulted) {
            _world->removeRigidBody(body->Object.get());
        }
    }
    _bodies.clear();
    _shapes.clear();
    _free.clear();
    _dynamic.clear();
    _kinematics.clear();
    _children.clear();
    _parentPoses.clear();
}

BulletBodies::Body& BulletBodies::At(int32_t slot) {
    return *_bodies[static_cast<size_t>(slot)];
}

const BulletBodies::Body& BulletBodies::At(int32_t slot) const {
    return *_bodies[static_cast<size_t>(slot)];
}

// Reuses the slot freed last: with _free holding 2 and 5, the next body gets 5. Bodies sit behind
// pointers, so a Body reference survives growth of the vector.
int32_t BulletBodies::Allocate() {
    if (!_free.empty()) {
        const int32_t slot = _free.back();
        _free.pop_back();
        _bodies[static_cast<size_t>(slot)] = std::make_unique<Body>();
        return slot;
    }
    _bodies.push_back(std::make_unique<Body>());
    return static_cast<int32_t>(_bodies.size() - 1);
}

btCollisionShape* BulletBodies::AcquireShape(const Collider& collider,
                                             std::span<const ConvexMeshData> meshes) {
    // Only geometry is in the key; friction, restitution and flags belong to each body. Sizes are
    // compared exactly, so two nearly equal boxes get two shapes.
    const auto key = std::make_tuple(collider.Shape, collider.HalfExtents.x, collider.HalfExtents.y,
                                     collider.HalfExtents.z, collider.Radius, collider.HalfHeight,
                                     collider.Mesh.Index);
    for (const std::unique_ptr<Shared>& shared : _shapes) {
        if (shared->Key == key) {
            ++shared->Users;
            return shared->Shape.get();
        }
    }
    const ColliderSizes sizes = MeasureCollider(collider, meshes);
    // The margin shrinks with small shapes up to a cap: with a fraction of 0.1 and a cap of 0.04,
    // an inner radius of 0.2 gives 0.02 and an inner radius of 1 gives 0.04.
    const float margin =
        std::min(_settings.MaxMargin, _settings.MarginFraction * sizes.InnerRadius);
    auto shared = std::make_unique<Shared>();
    shared->Key = key;
    shared->Shape = CreateShape(collider, meshes, glm::vec3(1.0f), margin);
    shared->Users = 1;
    _shapes.push_back(std::move(shared));
    return _shapes.back()->Shape.get();
}

void BulletBodies::ReleaseShape(btCollisionShape* shape) {
    const auto found = std::find_if(_shapes.begin(), _shapes.end(), [shape](const auto& shared) {
        return shared->Shape.get() == shape;
    });
    // The last user frees the shape, so the pointer must not be used after this call.
    if (found != _shapes.end() && --(*found)->Users == 0) {
        _shapes.erase(found);
    }
}

// [Bodies]

int32_t BulletBodies::Create(const BodyDesc& desc, std::span<const ConvexMeshData> meshes) {
    const int32_t slot = Allocate();
    Build(slot, desc, meshes);
    return slot;
}

// Fills a slot that already holds an empty Body, which lets RestoreState rebuild bodies under
// their old slot numbers. Anything not dynamic gets mass 0, which is how Bullet recognises a
// static body.
void BulletBodies::Build(int32_t slot, const BodyDesc& desc,
                         std::span<const ConvexMeshData> meshes) {
    Body& body = At(slot);
    const bool dynamic = desc.Motion == BodyMotion::Dynamic;
    body.What = dynamic ? Kind::Dynamic : Kind::Static;
    body.Desc = desc;
    if (!dynamic) {
        body.Desc.Speed = {};
    }
    body.Shape = AcquireShape(desc.Shape, meshes);
    const float mass = dynamic ? desc.Mass.Mass : 0.0f;
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if (dynamic) {
        body.Shape->calculateLocalInertia(mass, inertia);
        inertia *= desc.Mass.InertiaScale;
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, body.Shape, inertia);
    info.m_startWorldTransform = ToBullet(desc.Pose);
    info.m_friction = desc.Shape.Friction;
    info.m_restitution = desc.Shape.Restitution;
    info.m_linearDamping = dynamic ? desc.Damping.Linear : 0.0f;
    info.m_angularDamping = dynamic ? desc.Damping.Angular : 0.0f;
    info.m_linearSleepingThreshold = _settings.SleepSpeed;
    info.m_angularSleepingThreshold = _settings.SleepSpeed;
    body.Object = std::make_unique<btRigidBody>(info);
    btRigidBody& object = *body.Object;
    // CollectEvents and PlaceChild get from a Bullet object back to its slot through this index.
    object.setUserIndex(slot);
    if (desc.Shape.IsTrigger()) {
        // Bullet still finds the contacts of such a body but applies no impulses, so CollectEvents
        // can report the overlap.
        object.setCollisionFlags(object.getCollisionFlags()
                                 | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    _world->addRigidBody(&object);
    if (dynamic) {
        // Set after addRigidBody, which gives the body the world's gravity and would overwrite a
        // value set earlier.
        object.setGravity(ToBullet(_settings.Gravity * desc.GravityFactor));
        object.setLinearVelocity(ToBullet(desc.Speed.Linear));
        object.setAngularVelocity(ToBullet(desc.Speed.Angular));
        body.DynamicIndex = static_cast<int32_t>(_dynamic.size());
        _dynamic.push_back(slot);
    }
}

// Here desc.Pose is in the parent's space. The body is first built as a static root at that pose,
// then turned into a child and placed in the world.
int32_t BulletBodies::CreateChild(const BodyDesc& desc, std::span<const ConvexMeshData> meshes,
                                  Entity parent, const BodyPose& parentPose) {
    BodyDesc root = desc;
    root.Motion = BodyMotion::Static;
    const int32_t slot = Create(root, meshes);
    Body& body = At(slot);
    body.What = Kind::Child;
    body.Parent = parent;
    body.Local = desc.Pose;
    btRigidBody& object = *body.Object;
    // Kinematic, so that what rests on it is carried when the parent turns.
    object.setCollisionFlags((object.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT)
                             | btCollisionObject::CF_KINEMATIC_OBJECT);
    // If the parent already has children its stored pose is kept and parentPose is ignored, so
    // that siblings agree on where the parent is.
    _parentPoses.try_emplace(parent, parentPose);
    _children[parent].push_back(slot);
    PlaceChild(body, _parentPoses.at(parent));
    // Build put the object at its local pose as if that were a world pose. With a parent at x = 10
    // and a local x of 1 it has just jumped from 1 to 11, which a step of 1/60 s would otherwise
    // turn into a speed of 600.
    object.setInterpolationWorldTransform(object.getWorldTransform());
    return slot;
}

void BulletBodies::PlaceChild(Body& body, const BodyPose& parentPose) {
    btRigidBody& object = *body.Object;
    object.setWorldTransform(ToBullet(parentPose) * ToBullet(body.Local));
    object.activate(true);
    _world->updateSingleAabb(&object);
    body.MovedStep = _stepCount;
    // The flag keeps a slot from entering _kinematics twice when it is moved several times between
    // steps.
    if (!body.Moving) {
        body.Moving = true;
        _kinematics.push_back(object.getUserIndex());
    }
}

void BulletBodies::Destroy(int32_t slot) {
    Body& body = At(slot);
    if (body.What != Kind::Faulted) {
        // What rested on it must not sleep on in mid-air.
        btVector3 low;
        btVector3 high;
        body.Object->getAabb(low, high);
        _world->removeRigidBody(body.Object.get());

        struct Waker final : btBroadphaseAabbCallback {
            bool process(const btBroadphaseProxy* proxy) override {
                static_cast<btCollisionObject*>(proxy->m_clientObject)->activate(true);
                return true;
            }
        } waker;

        // The box was read before removal, as the body has no bounds in the world afterwards. The
        // test runs after it, so the search meets only the others.
        _broadphase->aabbTest(low, high, waker);
    }
    if (body.DynamicIndex >= 0) {
        // The last entry fills the gap: removing slot 4 from {4, 7, 9} leaves {9, 7}, and slot 9
        // must learn its new index 0. This changes the order in which later steps report bodies.
        const int32_t last = _dynamic.back();
        _dynamic[static_cast<size_t>(body.DynamicIndex)] = last;
        At(last).DynamicIndex = body.DynamicIndex;
        _dynamic.pop_back();
    }
    if (body.Moving) {
        std::erase(_kinematics, slot);
    }
    if (body.What == Kind::Child) {
        std::vector<int32_t>& siblings = _children.at(body.Parent);
        std::erase(siblings, slot);
        // _children and _parentPoses hold the same parents, so both entries go with the last
        // child; SetParentPose and SaveState look up one by the keys of the other.
        if (siblings.empty()) {
            _children.erase(body.Parent);
            _parentPoses.erase(body.Parent);
        }
    }
    ReleaseShape(body.Shape);
    _bodies[static_cast<size_t>(slot)].reset();
    _free.push_back(slot);
}

// Puts the body there instead of moving it through a step: the interpolation values get the same
// numbers as the real ones, and the body is woken so that the next step simulates it.
void BulletBodies::SetDynamicState(int32_t slot, const BodyPose& pose, const Velocity& speed) {
    Body& body = At(slot);
    Expect(body.What == Kind::Dynamic, "setting the state of a body that is not dynamic");
    body.Desc.Pose = pose;
    body.Desc.Speed = speed;
    btRigidBody& object = *body.Object;
    const btTransform transform = ToBullet(pose);
    object.setWorldTransform(transform);
    object.setInterpolationWorldTransform(transform);
    object.setLinearVelocity(ToBullet(speed.Linear));
    object.setAngularVelocity(ToBullet(speed.Angular));
    object.setInterpolationLinearVelocity(ToBullet(speed.Linear));
    object.setInterpolationAngularVelocity(ToBullet(speed.Angular));
    object.activate(true);
    _world->updateSingleAabb(&object);
}

void BulletBodies::SetStaticPose(int32_t slot, const BodyPose& pose) {
    Body& body = At(slot);
    Expect(body.What == Kind::Static || body.What == Kind::Kinematic,
           "moving a body that is not a static root");
    btRigidBody& object = *body.Object;
    // The first move turns a static body into a kinematic one, and it stays so even at rest.
    // Bullet sorts bodies into static and non-static when they are added, so the flags change
    // while the body is out of the world.
    if (body.What == Kind::Static) {
        _world->removeRigidBody(&object);
        object.setCollisionFlags((object.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT)
                                 | btCollisionObject::CF_KINEMATIC_OBJECT);
        _world->addRigidBody(&object);
        body.What = Kind::Kinematic;
    }
    body.Desc.Pose = pose;
    // The interpolation transform keeps the old pose: the step turns the move into a velocity.
    object.setWorldTransform(ToBullet(pose));
    object.activate(true);
    _world->updateSingleAabb(&object);
    body.MovedStep = _stepCount;
    if (!body.Moving) {
        body.Moving = true;
        _kinematics.push_back(slot);
    }
}

void BulletBodies::SetChildPose(int32_t slot, const BodyPose& local) {
    Body& body = At(slot);
    Expect(body.What == Kind::Child, "moving a body that is not a child");
    body.Local = local;
    body.Desc.Pose = local;
    PlaceChild(body, _parentPoses.at(body.Parent));
}

void BulletBodies::SetParentPose(Entity parent, const BodyPose& pose) {
    const auto found = _parentPoses.find(parent);
    // An unchanged pose must not reach PlaceChild, which would wake the children and mark them as
    // moved in every frame.
    if (found == _parentPoses.end() || found->second == pose) {
        return;
    }
    found->second = pose;
    for (const int32_t slot : _children.at(parent)) {
        PlaceChild(At(slot), pose);
    }
}

// Null when the parent has no child here. The pointer leads into the map, so it is stale once the
// parent's last child is destroyed.
const BodyPose* BulletBodies::FindParentPose(Entity parent) const {
    const auto found = _parentPoses.find(parent);
    return found != _parentPoses.end() ? &found->second : nullptr;
}

void BulletBodies::AddParents(std::vector<Entity>& out) const {
    for (const auto& [parent, pose] : _parentPoses) {
        out.push_back(parent);
    }
}

BodyPose BulletBodies::GetWorldPose(int32_t slot) const {
    const Body& body = At(slot);
    // Bullet's transform may hold NaN after a fault; Desc still has the last pose stored before
    // it.
    if (body.What == Kind::Faulted) {
        return body.Desc.Pose;
    }
    return ToPose(body.Object->getWorldTransform());
}

BodyPose BulletBodies::GetPose(int32_t slot) const {
    const Body& body = At(slot);
    return body.What == Kind::Child ? body.Local : GetWorldPose(slot);
}

// The speed as last set or collected, which is zero for a sleeping body once CollectMoved has
// reported it.
Velocity BulletBodies::GetVelocity(int32_t slot) const {
    const Body& body = At(slot);
    return body.What == Kind::Dynamic ? body.Desc.Speed : Velocity{};
}

bool BulletBodies::IsSleeping(int32_t slot) const {
    const Body& body = At(slot);
    return body.What == Kind::Dynamic && !body.Object->isActive();
}

int BulletBodies::CountAwake() const {
    int awake = 0;
    for (const int32_t slot : _dynamic) {
        awake += At(slot).Object->isActive() ? 1 : 0;
    }
    return awake;
}

int BulletBodies::CountSleeping() const {
    return static_cast<int>(_dynamic.size()) - CountAwake();
}

// [Step]

void BulletBodies::PrepareStep() {
    std::erase_if(_kinematics, [this](int32_t slot) {
        Body& body = At(slot);
        if (body.MovedStep == _stepCount) {
            return false;
        }
        PutToRest(*body.Object);
        body.Moving = false;
        return true;
    });
}

void BulletBodies::Step(float dt) {
    _collisions.clear();
    _triggers.clear();
    _moved.clear();
    _faulted.clear();
    PrepareStep();
    // Written this way round so that NaN is turned away too. The result lists are already empty by
    // now, and the step count stays, so pending kinematic moves wait for the next real step.
    if (!(dt > 0.0f)) {
        return;
    }
    // With 0 substeps Bullet takes a single step of exactly dt instead of splitting it into fixed
    // ones.
    _world->stepSimulation(dt, 0);
    ++_stepCount;
    CollectMoved();
    CollectEvents();
}

void BulletBodies::CollectMoved() {
    // The index advances only past bodies that stay, since a removed one is replaced by the last
    // entry, which must be checked too.
    for (size_t i = 0; i < _dynamic.size();) {
        const int32_t slot = _dynamic[i];
        Body& body = At(slot);
        const btRigidBody& object = *body.Object;
        const btTransform& transform = object.getWorldTransform();
        if (!IsFinite(transform.getOrigin()) || !IsFinite(object.getLinearVelocity())
            || !IsFinite(object.getAngularVelocity())) {
            LogError("Physics",
                     "entity {}:{}: its pose or velocity stopped being finite in a step; it is "
                     "taken out of the physics world until a system writes a sound state",
                     body.Desc.Owner.Index, body.Desc.Owner.Version);
            _world->removeRigidBody(body.Object.get());
            body.What = Kind::Faulted;
            _dynamic[i] = _dynamic.back();
            At(_dynamic[i]).DynamicIndex = static_cast<int32_t>(i);
            _dynamic.pop_back();
            // Must follow the index write above: if the body was itself the last entry, that write
            // went to this same body.
            body.DynamicIndex = -1;
            _faulted.push_back(slot);
            continue;
        }
        ++i;
        // A body that falls asleep with a speed still in Desc is reported once more, at zero
        // speed; from then on it is skipped until it wakes. An awake body is reported in every
        // step, even if it stands still.
        if (!object.isActive() && body.Desc.Speed == Velocity{}) {
            continue; // asleep and already reported at rest
        }
        body.Desc.Pose = ToPose(transform);
        body.Desc.Speed = object.isActive() ? Velocity{ToGlm(object.getLinearVelocity()),
                                                       ToGlm(object.getAngularVelocity())}
                                            : Velocity{};
        _moved.push_back({body.Desc.Owner, body.Desc.Pose, body.Desc.Speed});
    }
}

void BulletBodies::CollectEvents() {
    const int manifolds = _dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold& manifold = *_dispatcher->getManifoldByIndexInternal(i);
        const int points = manifold.getNumContacts();
        if (points == 0) {
            continue;
        }
        // One point stands for the pair, the one with the smallest distance, where negative means
        // penetration: of 0.01, -0.02 and 0 it is the second.
        int deepest = 0;
        for (int p = 1; p < points; ++p) {
            if (manifold.getContactPoint(p).getDistance()
                < manifold.getContactPoint(deepest).getDistance()) {
                deepest = p;
            }
        }
        const btManifoldPoint& point = manifold.getContactPoint(deepest);
        if (point.getDistance() > _settings.ContactEventDistance) {
            continue;
        }
        const Body& a = At(manifold.getBody0()->getUserIndex());
        const Body& b = At(manifold.getBody1()->getUserIndex());
        const bool swap = b.Desc.Owner < a.Desc.Owner;
        const Entity first = swap ? b.Desc.Owner : a.Desc.Owner;
        const Entity second = swap ? a.Desc.Owner : b.Desc.Owner;
        // A trigger on either side makes the pair a trigger event only, even if the other body
        // asks for collision events.
        if (a.Desc.Shape.IsTrigger() || b.Desc.Shape.IsTrigger()) {
            _triggers.push_back({first, second});
            continue;
        }
        if (!a.Desc.Shape.RaisesCollisionEvents() && !b.Desc.Shape.RaisesCollisionEvents()) {
            continue;
        }
        // Bullet's normal points from its body 1 to its body 0.
        const glm::vec3 normal = ToGlm(point.m_normalWorldOnB);
        // If body 0 has owner index 7 and body 1 has 3, the pair is swapped and the normal
        // negated. Swapped or not, the normal points from the second entity to the first, and the
        // position lies on the second.
        _collisions.push_back({first, second, swap ? -normal : normal,
                               ToGlm(swap ? point.m_positionWorldOnA : point.m_positionWorldOnB)});
    }
}

} // namespace engine::detail

namespace engine::detail {

namespace {

// What a body's Bullet object holds beyond what it was made with.
struct ObjectState {
    BodyPose World;
    // Needed beside the world pose because a kinematic body's next velocity comes from the
    // difference between the two.
    BodyPose Interpolation;
    glm::vec3 Linear{0.0f};
    glm::vec3 Angular{0.0f};
    glm::vec3 InterpolationLinear{0.0f};
    glm::vec3 InterpolationAngular{0.0f};
    int Activation = 0;
    float DeactivationTime = 0.0f;
};

struct ParentPose {
    Entity Parent;
    BodyPose Pose;
};

} // namespace

// Empty slots are written as a false flag, so slot numbers held elsewhere stay valid after a
// restore. Shapes are not written, as they can be rebuilt from Desc and the meshes, and neither
// are the contact points Bullet keeps between steps.
void BulletBodies::SaveState(ByteWriter& out) const {
    out.Put(static_cast<uint64_t>(_bodies.size()));
    for (const std::unique_ptr<Body>& slot : _bodies) {
        out.Put(slot != nullptr);
        if (slot == nullptr) {
            continue;
        }
        const Body& body = *slot;
        out.Put(body.What);
        out.Put(body.Desc);
        out.Put(body.Parent);
        out.Put(body.Local);
        out.Put(body.MovedStep);
        out.Put(body.Moving);
        const btRigidBody& object = *body.Object;
        ObjectState state;
        state.World = ToPose(object.getWorldTransform());
        state.Interpolation = ToPose(object.getInterpolationWorldTransform());
        state.Linear = ToGlm(object.getLinearVelocity());
        state.Angular = ToGlm(object.getAngularVelocity());
        state.InterpolationLinear = ToGlm(object.getInterpolationLinearVelocity());
        state.InterpolationAngular = ToGlm(object.getInterpolationAngularVelocity());
        state.Activation = object.getActivationState();
        state.DeactivationTime = object.getDeactivationTime();
        out.Put(state);
    }
    out.PutVector(_free);
    out.PutVector(_dynamic);
    out.PutVector(_kinematics);
    std::vector<ParentPose> parents;
    for (const auto& [parent, pose] : _parentPoses) {
        parents.push_back({parent, pose});
    }
    // Sorted so that the output does not depend on the map's order. The child lists follow in this
    // same order, without their parent, and RestoreState pairs them up by it.
    std::sort(parents.begin(), parents.end(),
              [](const ParentPose& a, const ParentPose& b) { return a.Parent < b.Parent; });
    out.PutVector(parents);
    for (const ParentPose& parent : parents) {
        out.PutVector(_children.at(parent.Parent));
    }
    out.Put(_stepCount);
}

// Replaces everything held so far. The old bodies are gone even when it returns false, and the new
// ones may then be only partly there, so the caller must not step that state.
bool BulletBodies::RestoreState(ByteReader& in, std::span<const ConvexMeshData> meshes) {
    RemoveAll();
    const auto count = in.Get<uint64_t>();
    // Bounds the count at 16777216 slots before the vectors are sized by it, so a damaged stream
    // cannot ask for an enormous allocation.
    if (!in.IsGood() || count > (uint64_t{1} << 24)) {
        return false;
    }
    _bodies.resize(static_cast<size_t>(count));
    std::vector<ObjectState> states(static_cast<size_t>(count));
    for (size_t i = 0; i < count && in.IsGood(); ++i) {
        if (!in.Get<bool>()) {
            continue;
        }
        const auto what = in.Get<Kind>();
        BodyDesc desc = in.Get<BodyDesc>();
        const auto slot = static_cast<int32_t>(i);
        _bodies[i] = std::make_unique<Body>();
        // Made as it was first made; what it became since is put back below.
        BodyDesc made = desc;
        if (what != Kind::Dynamic && what != Kind::Faulted) {
            made.Motion = BodyMotion::Static;
        }
        Build(slot, made, meshes);
        Body& body = At(slot);
        body.Desc = desc;
        in.Get(body.Parent);
        in.Get(body.Local);
        in.Get(body.MovedStep);
        in.Get(body.Moving);
        in.Get(states[i]);
        btRigidBody& object = *body.Object;
        // Taken out and added again for the same reason as in SetStaticPose: Bullet must file it
        // as non-static.
        if (what == Kind::Kinematic || what == Kind::Child) {
            _world->removeRigidBody(&object);
            object.setCollisionFlags(
                (object.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT)
                | btCollisionObject::CF_KINEMATIC_OBJECT);
            _world->addRigidBody(&object);
        }
        // The object is kept though it leaves the world, since SaveState reads the object of every
        // filled slot.
        if (what == Kind::Faulted) {
            _world->removeRigidBody(&object);
        }
        body.What = what;
        const ObjectState& state = states[i];
        object.setWorldTransform(ToBullet(state.World));
        object.setInterpolationWorldTransform(ToBullet(state.Interpolation));
        object.setLinearVelocity(ToBullet(state.Linear));
        object.setAngularVelocity(ToBullet(state.Angular));
        object.setInterpolationLinearVelocity(ToBullet(state.InterpolationLinear));
        object.setInterpolationAngularVelocity(ToBullet(state.InterpolationAngular));
        // Comes after the body was added, because adding a static body puts it to sleep. Forced,
        // because the plain setter refuses to leave some states.
        object.forceActivationState(state.Activation);
        object.setDeactivationTime(state.DeactivationTime);
        // A faulted body is not in the broadphase and has no bounds to update.
        if (what != Kind::Faulted) {
            _world->updateSingleAabb(&object);
        }
    }
    // The order of these lists matters as well as their content: _free decides which slot the next
    // body gets, and _dynamic the order in which moved bodies are reported.
    in.GetVector(_free);
    in.GetVector(_dynamic);
    in.GetVector(_kinematics);
    std::vector<ParentPose> parents;
    in.GetVector(parents);
    for (const ParentPose& parent : parents) {
        _parentPoses[parent.Parent] = parent.Pose;
        in.GetVector(_children[parent.Parent]);
    }
    in.Get(_stepCount);
    if (!in.IsGood()) {
        return false;
    }
    // Build numbered the bodies in slot order, while the saved list may run differently, say {2,
    // 0}, so the indices are set again from it.
    for (size_t i = 0; i < _dynamic.size(); ++i) {
        const auto slot = static_cast<size_t>(_dynamic[i]);
        // A negative slot becomes a huge number in the cast to size_t, so this one comparison
        // catches both ends of the range.
        if (slot >= _bodies.size() || _bodies[slot] == nullptr) {
            return false;
        }
        _bodies[slot]->DynamicIndex = static_cast<int32_t>(i);
    }
    return true;
}

} // namespace engine::detail
