// The step of a physics world: continuous collision against fixed bodies, the events of a step,
// and sleeping.

#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/PhysicsWorldState.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletDynamicsCommon.h>
#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace engine {

using detail::Body;
using detail::BodyKind;
using detail::Cell;

namespace {

btVector3 ToBullet(glm::vec3 v) {
    return {v.x, v.y, v.z};
}

glm::vec3 ToGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

bool IsFinite(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// Slack around the bounds of a body that moved or went, so that bodies resting on it are found.
constexpr float WAKE_SLACK = 0.01f;
// A body pressed deeper than this fraction of its inner radius into another is not settled.
constexpr float SINK_FRACTION = 0.1f;

// [Broadphase pairs]

// Bullet's hashed pair cache finds the pairs of a proxy that goes by visiting every pair, which
// makes clearing a board of grains quadratic. This one also keeps each body's partners (in the
// body, fed by the cache's own add and remove notifications), so a proxy's pairs go in time of
// its degree.
class PartnerTracker final : public btOverlappingPairCallback {
public:
    explicit PartnerTracker(PhysicsWorld::State& state)
        : _state(&state) {}

    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override {
        _state->PartnersOf(*a).push_back(b);
        _state->PartnersOf(*b).push_back(a);
        return nullptr;
    }

    void* removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b,
                                btDispatcher*) override {
        Forget(_state->PartnersOf(*a), b);
        Forget(_state->PartnersOf(*b), a);
        return nullptr;
    }

    void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override {}

    std::vector<btBroadphaseProxy*> CopyPartners(const btBroadphaseProxy& proxy) const {
        return _state->PartnersOf(proxy);
    }

private:
    static void Forget(std::vector<btBroadphaseProxy*>& list, btBroadphaseProxy* partner) {
        const auto at = std::find(list.begin(), list.end(), partner);
        if (at != list.end()) {
            *at = list.back();
            list.pop_back();
        }
    }

    PhysicsWorld::State* _state;
};

class PartneredPairCache final : public btHashedOverlappingPairCache {
public:
    explicit PartneredPairCache(PhysicsWorld::State& state)
        : _tracker(state) {
        // Public only on the interface.
        static_cast<btOverlappingPairCache*>(this)->setInternalGhostPairCallback(&_tracker);
    }

    void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
        for (btBroadphaseProxy* partner : _tracker.CopyPartners(*proxy)) {
            if (btBroadphasePair* pair = findPair(proxy, partner)) {
                cleanOverlappingPair(*pair, dispatcher);
            }
        }
    }

    void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy,
                                               btDispatcher* dispatcher) override {
        for (btBroadphaseProxy* partner : _tracker.CopyPartners(*proxy)) {
            removeOverlappingPair(proxy, partner, dispatcher);
        }
    }

private:
    PartnerTracker _tracker;
};

// [Continuous collision]

// Finds the first fixed body with a contact response along a sweep.
class FixedHitCallback final : public btCollisionWorld::ClosestConvexResultCallback {
public:
    FixedHitCallback(const btCollisionObject& self, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to)
        , _self(&self) {
        m_collisionFilterGroup = detail::GROUP_MOVING;
        m_collisionFilterMask = detail::GROUP_FIXED;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return other != _self && other->hasContactResponse()
               && ClosestConvexResultCallback::needsCollision(proxy);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result,
                             bool normalInWorldSpace) override {
        // Moving away from the surface (or along it) is no hit.
        const btVector3 motion = m_convexToWorld - m_convexFromWorld;
        if (result.m_hitNormalLocal.dot(motion) >= 0.0f) {
            return 1.0f;
        }
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

private:
    const btCollisionObject* _self;
};

// Bullet's world with continuous collision that sweeps a body moving further than its inner
// radius in one step against fixed bodies only, and adds a predictive contact where it would hit.
class GrainDynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    const btAlignedObjectArray<btPersistentManifold*>& GetPredictiveManifolds() const {
        return m_predictiveManifolds;
    }

    // A sleeper is a fixed object: out of the list of moving bodies it is spared Bullet's loops
    // over them (gravity, prediction, integration, activation) every step. The list then holds
    // the awake few, and the one falling asleep is most often among the last to have woken.
    void LeaveMovingList(btRigidBody& body) {
        for (int i = m_nonStaticRigidBodies.size() - 1; i >= 0; --i) {
            if (m_nonStaticRigidBodies[i] == &body) {
                m_nonStaticRigidBodies.swap(i, m_nonStaticRigidBodies.size() - 1);
                m_nonStaticRigidBodies.pop_back();
                return;
            }
        }
    }

    void JoinMovingList(btRigidBody& body) { m_nonStaticRigidBodies.push_back(&body); }

protected:
    void createPredictiveContacts(btScalar timeStep) override {
        releasePredictiveContacts();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody& body = *m_nonStaticRigidBodies[i];
            body.setHitFraction(1.0f);
            const btScalar radius = body.getCcdSweptSphereRadius();
            if (!body.isActive() || body.isStaticOrKinematicObject() || radius <= 0.0f
                || !body.hasContactResponse()) {
                continue;
            }
            btTransform predicted;
            body.predictIntegratedTransform(timeStep, predicted);
            const btVector3 from = body.getWorldTransform().getOrigin();
            if ((predicted.getOrigin() - from).length2() <= radius * radius) {
                continue;
            }
            AddPredictiveContact(body, radius, predicted);
        }
    }

private:
    void AddPredictiveContact(btRigidBody& body, btScalar radius, btTransform predicted) {
        const btTransform& current = body.getWorldTransform();
        FixedHitCallback sweep(body, current.getOrigin(), predicted.getOrigin());
        const btSphereShape sphere(radius);
        predicted.setBasis(current.getBasis());
        convexSweepTest(&sphere, current, predicted, sweep);
        if (!sweep.hasHit() || sweep.m_closestHitFraction >= 1.0f) {
            return;
        }
        const btVector3 travel =
            (predicted.getOrigin() - current.getOrigin()) * sweep.m_closestHitFraction;
        const btScalar distance = travel.dot(-sweep.m_hitNormalWorld);
        const btCollisionObject& hit = *sweep.m_hitCollisionObject;
        btPersistentManifold* manifold = m_dispatcher1->getNewManifold(&body, &hit);
        m_predictiveManifolds.push_back(manifold);
        const btVector3 pointOnHit = current.getOrigin() + travel;
        const btVector3 localOnHit = hit.getWorldTransform().inverse() * pointOnHit;
        btManifoldPoint point(btVector3(0.0f, 0.0f, 0.0f), localOnHit, sweep.m_hitNormalWorld,
                              distance);
        btManifoldPoint& added = manifold->getContactPoint(manifold->addManifoldPoint(point, true));
        added.m_combinedRestitution = 0.0f;
        added.m_combinedFriction = gCalculateCombinedFrictionCallback(&body, &hit);
        added.m_positionWorldOnA = current.getOrigin();
        added.m_positionWorldOnB = pointOnHit;
    }
};

// Collects the sleeping dynamic bodies whose bounds meet a box.
class SleeperCollector final : public btBroadphaseAabbCallback {
public:
    explicit SleeperCollector(PhysicsWorld::State& state)
        : _state(&state) {}

    bool process(const btBroadphaseProxy* proxy) override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const int32_t slot = object->getUserIndex();
        if (slot < 0) {
            return true;
        }
        Body& body = _state->At(slot);
        if (body.Kind == BodyKind::Dynamic && body.Asleep && !body.WakePending) {
            body.WakePending = true;
            _state->WakeRequests.push_back(slot);
        }
        return true;
    }

private:
    PhysicsWorld::State* _state;
};

float FastestPointSpeed(const Body& body) {
    return glm::length(body.Desc.Speed.Linear)
           + glm::length(body.Desc.Speed.Angular) * body.Sizes.BoundingRadius;
}

bool IsAwakeDynamic(const Body& body) {
    return body.Kind == BodyKind::Dynamic && !body.Asleep;
}

void SetBroadphaseGroup(btCollisionObject& object, bool trigger, bool moving) {
    btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    const int group =
        trigger ? detail::GROUP_TRIGGER : (moving ? detail::GROUP_MOVING : detail::GROUP_FIXED);
    proxy->m_collisionFilterGroup = group;
    proxy->m_collisionFilterMask =
        group == detail::GROUP_FIXED
            ? (detail::GROUP_MOVING | detail::GROUP_TRIGGER)
            : (detail::GROUP_MOVING | detail::GROUP_FIXED | detail::GROUP_TRIGGER);
}

void PutToRest(btRigidBody& object) {
    const btVector3 zero(0.0f, 0.0f, 0.0f);
    object.setLinearVelocity(zero);
    object.setAngularVelocity(zero);
    object.setInterpolationLinearVelocity(zero);
    object.setInterpolationAngularVelocity(zero);
    object.setInterpolationWorldTransform(object.getWorldTransform());
    object.forceActivationState(ISLAND_SLEEPING);
}

} // namespace

// [Factories]

namespace detail {

std::unique_ptr<btOverlappingPairCache> CreatePairCache(PhysicsWorld::State& state) {
    return std::make_unique<PartneredPairCache>(state);
}

std::unique_ptr<btDiscreteDynamicsWorld>
CreateDynamicsWorld(btCollisionDispatcher& dispatcher, btDbvtBroadphase& broadphase,
                    btSequentialImpulseConstraintSolver& solver,
                    btDefaultCollisionConfiguration& configuration) {
    return std::make_unique<GrainDynamicsWorld>(&dispatcher, &broadphase, &solver, &configuration);
}

void LeaveMovingList(btDiscreteDynamicsWorld& world, btRigidBody& body) {
    static_cast<GrainDynamicsWorld&>(world).LeaveMovingList(body);
}

void JoinMovingList(btDiscreteDynamicsWorld& world, btRigidBody& body) {
    static_cast<GrainDynamicsWorld&>(world).JoinMovingList(body);
}

void GetPredictiveManifolds(const btDiscreteDynamicsWorld& world,
                            std::vector<const btPersistentManifold*>& out) {
    const auto& predictive = static_cast<const GrainDynamicsWorld&>(world).GetPredictiveManifolds();
    out.clear();
    for (int i = 0; i < predictive.size(); ++i) {
        out.push_back(predictive[i]);
    }
    std::sort(out.begin(), out.end());
}

} // namespace detail

std::vector<btBroadphaseProxy*>& PhysicsWorld::State::PartnersOf(const btBroadphaseProxy& proxy) {
    const int32_t user =
        static_cast<const btCollisionObject*>(proxy.m_clientObject)->getUserIndex();
    if (user >= 0) {
        return At(user).Partners;
    }
    return Cells[static_cast<size_t>(detail::CellFromUserIndex(user))].Partners;
}

// [Step]

void PhysicsWorld::Step(float dt) {
    State& state = *_state;
    state.Collisions.clear();
    state.Triggers.clear();
    state.Moved.clear();
    const float step = std::min(dt, state.Settings.MaxStep);
    state.PrepareStep(step);
    if (!(step > 0.0f)) {
        return;
    }
    state.Dynamics->stepSimulation(step, 0);
    ++state.StepCount;
    state.CollectMoved(step);
    state.CollectEvents();
    state.ApplySleepChanges();
}

void PhysicsWorld::State::MoveCellsOf(Entity parent, float dt) {
    detail::ParentGroup& group = Parents.at(parent);
    btVector3 linear(0.0f, 0.0f, 0.0f);
    btVector3 angular(0.0f, 0.0f, 0.0f);
    if (dt > 0.0f) {
        const auto toBullet = [](const BodyPose& pose) {
            const glm::quat q = glm::normalize(pose.Rotation);
            return btTransform(btQuaternion(q.x, q.y, q.z, q.w), ToBullet(pose.Position));
        };
        btTransformUtil::calculateVelocity(toBullet(group.StepPose), toBullet(group.Pose), dt,
                                           linear, angular);
    }
    group.StepPose = group.Pose;
    for (const int32_t index : group.Cells) {
        Cell& cell = Cells[static_cast<size_t>(index)];
        cell.Object->setLinearVelocity(linear);
        cell.Object->setAngularVelocity(angular);
        cell.Moving = dt > 0.0f;
    }
}

void PhysicsWorld::State::PrepareStep(float dt) {
    RefreshDirtyCells();
    // Kinematic bodies that were not moved since the last step come to rest: the step turned
    // their last move into a velocity, which must not carry on.
    std::erase_if(MovingKinematics, [this](int32_t slot) {
        Body& body = At(slot);
        if (body.MovedStep == StepCount) {
            return false;
        }
        PutToRest(*body.Object);
        body.Moving = false;
        return true;
    });
    std::erase_if(MovingParents, [this, dt](Entity parent) {
        const auto found = Parents.find(parent);
        if (found == Parents.end()) {
            return true;
        }
        detail::ParentGroup& group = found->second;
        const bool moved = group.MovedStep == StepCount && dt > 0.0f;
        MoveCellsOf(parent, moved ? dt : 0.0f);
        group.Moving = moved;
        return !moved;
    });
    WakePendingBoxes();
}

void PhysicsWorld::State::CollectMoved(float dt) {
    FreezeCandidates.clear();
    std::vector<int32_t> faulted;
    for (const int32_t slot : Awake) {
        Body& body = At(slot);
        const btRigidBody& object = *body.Object;
        const btTransform& transform = object.getWorldTransform();
        const btVector3& linear = object.getLinearVelocity();
        const btVector3& angular = object.getAngularVelocity();
        if (!IsFinite(transform.getOrigin()) || !IsFinite(linear) || !IsFinite(angular)) {
            faulted.push_back(slot);
            continue;
        }
        const btQuaternion q = transform.getRotation();
        body.Desc.Pose = {ToGlm(transform.getOrigin()), glm::quat(q.w(), q.x(), q.y(), q.z())};
        body.Desc.Speed = {ToGlm(linear), ToGlm(angular)};
        body.MovedIndex = static_cast<int32_t>(Moved.size());
        Moved.push_back({body.Desc.Owner, body.Desc.Pose, body.Desc.Speed});
        body.Touching = false;
        body.QuietTime = FastestPointSpeed(body) < Settings.SleepSpeed ? body.QuietTime + dt : 0.0f;
        if (body.QuietTime >= Settings.SleepTime) {
            body.FreezePending = true;
            FreezeCandidates.push_back(slot);
        }
    }
    for (const int32_t slot : faulted) {
        Body& body = At(slot);
        LogError("Physics",
                 "entity {}:{}: its pose or velocity stopped being finite in a step; it is taken "
                 "out of the physics world until a system writes a sound state",
                 body.Desc.Owner.Index, body.Desc.Owner.Version);
        Dynamics->removeRigidBody(body.Object.get());
        RemoveFromList(Awake, slot);
        body.Kind = BodyKind::Faulted;
    }
}

namespace {

// The body of one side of a manifold: a root's slot, or the child of a cell that the point names.
int32_t Resolve(const PhysicsWorld::State& state, const btCollisionObject& object,
                const btManifoldPoint& point, bool first) {
    const int32_t user = object.getUserIndex();
    if (user >= 0) {
        return user;
    }
    const Cell& cell = state.Cells[static_cast<size_t>(detail::CellFromUserIndex(user))];
    const int child = first ? point.m_index0 : point.m_index1;
    if (child < 0 || static_cast<size_t>(child) >= cell.Children.size()) {
        return -1;
    }
    return cell.Children[static_cast<size_t>(child)];
}

bool IsMovingFixed(const PhysicsWorld::State& state, const Body& body) {
    if (body.Kind == BodyKind::Kinematic) {
        return body.Moving;
    }
    return body.Kind == BodyKind::Child && state.Cells[static_cast<size_t>(body.Cell)].Moving;
}

// What a manifold reports: the bodies of its two sides and its deepest point.
struct ManifoldContact {
    int32_t A = -1;
    int32_t B = -1;
    const btManifoldPoint* Point = nullptr;
};

std::optional<ManifoldContact> ReadContact(const PhysicsWorld::State& state,
                                           const btPersistentManifold& manifold, bool predictive) {
    const int contacts = manifold.getNumContacts();
    if (contacts == 0) {
        return std::nullopt;
    }
    int deepest = 0;
    for (int p = 1; p < contacts; ++p) {
        if (manifold.getContactPoint(p).getDistance()
            < manifold.getContactPoint(deepest).getDistance()) {
            deepest = p;
        }
    }
    const btManifoldPoint& point = manifold.getContactPoint(deepest);
    if (predictive) {
        // A sweep's contact held a fast body back at the surface: it arrived this step.
        if (point.m_appliedImpulse <= 0.0f) {
            return std::nullopt;
        }
    } else if (point.getDistance() > state.Settings.ContactEventDistance) {
        return std::nullopt;
    }
    const int32_t a = Resolve(state, *manifold.getBody0(), point, true);
    const int32_t b = Resolve(state, *manifold.getBody1(), point, false);
    if (a < 0 || b < 0) {
        return std::nullopt;
    }
    return ManifoldContact{a, b, &point};
}

enum class EventKind : uint8_t {
    None,
    Collision,
    Trigger
};

// The event a contact raises, if its colliders raise one.
EventKind MakeEvent(const PhysicsWorld::State& state, const ManifoldContact& contact,
                    CollisionEvent& collision, TriggerEvent& trigger) {
    const Body& bodyA = state.Bodies[static_cast<size_t>(contact.A)];
    const Body& bodyB = state.Bodies[static_cast<size_t>(contact.B)];
    const Collider& shapeA = bodyA.Desc.Shape;
    const Collider& shapeB = bodyB.Desc.Shape;
    const bool swap = bodyB.Desc.Owner < bodyA.Desc.Owner;
    const Entity first = swap ? bodyB.Desc.Owner : bodyA.Desc.Owner;
    const Entity second = swap ? bodyA.Desc.Owner : bodyB.Desc.Owner;
    if (shapeA.IsTrigger() || shapeB.IsTrigger()) {
        trigger = {first, second};
        return EventKind::Trigger;
    }
    if (!shapeA.RaisesCollisionEvents() && !shapeB.RaisesCollisionEvents()) {
        return EventKind::None;
    }
    // Bullet's normal points from its body 1 to its body 0.
    const btManifoldPoint& point = *contact.Point;
    const glm::vec3 normal = ToGlm(point.m_normalWorldOnB);
    collision = {first, second, swap ? -normal : normal,
                 ToGlm(swap ? point.m_positionWorldOnA : point.m_positionWorldOnB)};
    return EventKind::Collision;
}

// Adds the pairs of a proxy with every proxy whose bounds meet its own (the filters decide).
class PairFinder final : public btBroadphaseAabbCallback {
public:
    PairFinder(btBroadphaseProxy& own, btOverlappingPairCache& cache)
        : _own(&own)
        , _cache(&cache) {}

    bool process(const btBroadphaseProxy* proxy) override {
        if (proxy != _own) {
            _cache->addOverlappingPair(_own, const_cast<btBroadphaseProxy*>(proxy));
        }
        return true;
    }

private:
    btBroadphaseProxy* _own;
    btOverlappingPairCache* _cache;
};

} // namespace

void PhysicsWorld::State::CollectEvents() {
    detail::GetPredictiveManifolds(*Dynamics, Predictive);
    CollisionEvent collision;
    TriggerEvent trigger;
    const int manifolds = Dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold& manifold = *Dispatcher->getManifoldByIndexInternal(i);
        const bool predictive = std::binary_search(Predictive.begin(), Predictive.end(), &manifold);
        const std::optional<ManifoldContact> contact = ReadContact(*this, manifold, predictive);
        if (!contact) {
            continue;
        }
        Body& bodyA = At(contact->A);
        Body& bodyB = At(contact->B);
        const float distance = contact->Point->getDistance();
        NoteContactForSleep(bodyA, bodyB, distance);
        NoteContactForSleep(bodyB, bodyA, distance);
        if (bodyA.FreezePending && bodyB.FreezePending) {
            QuietContacts.emplace_back(contact->A, contact->B);
        }
        switch (MakeEvent(*this, *contact, collision, trigger)) {
            case EventKind::Collision:
                Collisions.push_back(collision);
                break;
            case EventKind::Trigger:
                Triggers.push_back(trigger);
                break;
            case EventKind::None:
                break;
        }
    }
    // Then the contacts of bodies that hold still, while they still do.
    size_t kept = 0;
    for (const detail::KeptContact& contact : KeptContacts) {
        if (!IsCurrent(contact)) {
            continue;
        }
        if (contact.IsTrigger) {
            Triggers.push_back(contact.Trigger);
        } else {
            Collisions.push_back(contact.Collision);
        }
        KeptContacts[kept++] = contact;
    }
    KeptContacts.resize(kept);
}

bool PhysicsWorld::State::IsCurrent(const detail::KeptContact& contact) const {
    return ContactEpochs[static_cast<size_t>(contact.A)] == contact.EpochA
           && ContactEpochs[static_cast<size_t>(contact.B)] == contact.EpochB;
}

bool PhysicsWorld::State::HoldsStill(const btCollisionObject& object) const {
    const int32_t user = object.getUserIndex();
    if (user < 0) {
        return !Cells[static_cast<size_t>(detail::CellFromUserIndex(user))].Moving;
    }
    const Body& body = Bodies[static_cast<size_t>(user)];
    switch (body.Kind) {
        case BodyKind::Dynamic:
            return body.Asleep;
        case BodyKind::Static:
            return true;
        case BodyKind::Kinematic:
            return !body.Moving;
        case BodyKind::Child:
        case BodyKind::Faulted:
            return false;
    }
    return false;
}

void PhysicsWorld::State::KeepContactsOf(int32_t slot) {
    btBroadphaseProxy* own = At(slot).Object->getBroadphaseHandle();
    // Removing a pair edits the partner list.
    const std::vector<btBroadphaseProxy*> partners = At(slot).Partners;
    btManifoldArray manifolds;
    for (btBroadphaseProxy* partner : partners) {
        if (!HoldsStill(*static_cast<const btCollisionObject*>(partner->m_clientObject))) {
            continue;
        }
        btBroadphasePair* pair = PairCache->findPair(own, partner);
        if (pair == nullptr) {
            continue;
        }
        if (pair->m_algorithm != nullptr) {
            manifolds.resize(0);
            pair->m_algorithm->getAllContactManifolds(manifolds);
            for (int i = 0; i < manifolds.size(); ++i) {
                const std::optional<ManifoldContact> contact =
                    ReadContact(*this, *manifolds[i], false);
                if (!contact) {
                    continue;
                }
                detail::KeptContact kept;
                const EventKind kind = MakeEvent(*this, *contact, kept.Collision, kept.Trigger);
                if (kind == EventKind::None) {
                    continue;
                }
                kept.A = contact->A;
                kept.B = contact->B;
                kept.EpochA = ContactEpochs[static_cast<size_t>(contact->A)];
                kept.EpochB = ContactEpochs[static_cast<size_t>(contact->B)];
                kept.IsTrigger = kind == EventKind::Trigger;
                KeptContacts.push_back(kept);
            }
        }
        PairCache->removeOverlappingPair(own, partner, Dispatcher.get());
    }
}

void PhysicsWorld::State::FindPairsOf(btRigidBody& object) {
    auto& proxy = *static_cast<btDbvtProxy*>(object.getBroadphaseHandle());
    PairFinder finder(proxy, *PairCache);
    Broadphase->aabbTest(proxy.leaf->volume.Mins(), proxy.leaf->volume.Maxs(), finder);
}

void PhysicsWorld::State::NoteContactForSleep(Body& body, const Body& other, float distance) {
    if (body.Kind != BodyKind::Dynamic) {
        return;
    }
    // Resting on something that holds still, or (see ApplySleepChanges) on quiet bodies that do:
    // a cluster of slow grains in the air never counts as settled.
    body.Touching = body.Touching || !IsAwakeDynamic(other);
    const bool otherFast = IsAwakeDynamic(other) && FastestPointSpeed(other) > Settings.WakeSpeed;
    if (body.Asleep) {
        // Something slower than WakeSpeed settles on a sleeper without waking it, unless it is the
        // heavier one and still moving: a grain pile must not hold up a box pushed into it.
        const bool heavyPush = IsAwakeDynamic(other)
                               && FastestPointSpeed(other) > Settings.SleepSpeed
                               && other.Desc.Mass.Mass > body.Desc.Mass.Mass;
        if ((otherFast || heavyPush) && !body.WakePending) {
            body.WakePending = true;
            WakeRequests.push_back(static_cast<int32_t>(&body - Bodies.data()));
        }
        return;
    }
    // Not while it is still being pushed out of what it landed in: it would sleep sunk in.
    const bool sunk = distance < -SINK_FRACTION * body.Sizes.InnerRadius;
    if (body.FreezePending && (otherFast || sunk || IsMovingFixed(*this, other))) {
        body.FreezePending = false;
    }
}

void PhysicsWorld::State::ApplySleepChanges() {
    for (const int32_t slot : WakeRequests) {
        Body& body = At(slot);
        body.WakePending = false;
        if (body.Alive && body.Kind == BodyKind::Dynamic && body.Asleep) {
            Wake(slot);
        }
    }
    WakeRequests.clear();
    // Quiet bodies that touch each other settle together when one of them rests on something
    // that holds still: a settled pile falls asleep at once, not a layer at a time.
    SleepGroups.resize(Bodies.size());
    for (const int32_t slot : FreezeCandidates) {
        SleepGroups[static_cast<size_t>(slot)] = slot;
    }
    for (const auto& [a, b] : QuietContacts) {
        if (At(a).FreezePending && At(b).FreezePending) {
            const int32_t groupA = FindSleepGroup(a);
            const int32_t groupB = FindSleepGroup(b);
            SleepGroups[static_cast<size_t>(std::max(groupA, groupB))] = std::min(groupA, groupB);
        }
    }
    QuietContacts.clear();
    for (const int32_t slot : FreezeCandidates) {
        Body& body = At(slot);
        if (body.FreezePending && body.Touching) {
            At(FindSleepGroup(slot)).Touching = true;
        }
    }
    for (const int32_t slot : FreezeCandidates) {
        Body& body = At(slot);
        const bool settled = body.FreezePending && At(FindSleepGroup(slot)).Touching;
        body.FreezePending = false;
        if (!settled) {
            continue;
        }
        Freeze(slot);
        // It stopped: the moved list carries the zero velocity out to its component.
        Moved[static_cast<size_t>(body.MovedIndex)].Speed = {};
    }
}

int32_t PhysicsWorld::State::FindSleepGroup(int32_t slot) {
    while (SleepGroups[static_cast<size_t>(slot)] != slot) {
        int32_t& parent = SleepGroups[static_cast<size_t>(slot)];
        parent = SleepGroups[static_cast<size_t>(parent)]; // halve the path
        slot = parent;
    }
    return slot;
}

// [Sleep]

void PhysicsWorld::State::Freeze(int32_t slot) {
    Body& body = At(slot);
    btRigidBody& object = *body.Object;
    // In place, as a fixed body: its broadphase pairs and contact manifolds stay, so the contacts
    // it rests on keep being reported, and sleepers touching sleepers cost nothing in the step.
    PutToRest(object);
    object.setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
    object.updateInertiaTensor();
    SetBroadphaseGroup(object, body.Desc.Shape.IsTrigger(), false);
    body.Asleep = true;
    body.QuietTime = 0.0f;
    body.Desc.Speed = {};
    RemoveFromList(Awake, slot);
    AddToList(Asleep, slot);
    KeepContactsOf(slot);
    detail::LeaveMovingList(*Dynamics, object);
}

void PhysicsWorld::State::Wake(int32_t slot) {
    Body& body = At(slot);
    btRigidBody& object = *body.Object;
    const float mass = body.Desc.Mass.Mass;
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    body.Shape->Shape->calculateLocalInertia(mass, inertia);
    object.setMassProps(mass, inertia * body.Desc.Mass.InertiaScale);
    object.updateInertiaTensor();
    object.setGravity(ToBullet(Settings.Gravity * body.Desc.GravityFactor));
    object.forceActivationState(DISABLE_DEACTIVATION);
    detail::JoinMovingList(*Dynamics, object);
    SetBroadphaseGroup(object, body.Desc.Shape.IsTrigger(), true);
    // Its kept contacts are over; the pairs they came from are found again for the step.
    EndKeptContacts(slot);
    FindPairsOf(object);
    body.Asleep = false;
    body.QuietTime = 0.0f;
    body.WakePending = false;
    RemoveFromList(Asleep, slot);
    AddToList(Awake, slot);
}

void PhysicsWorld::State::WakePendingBoxes() {
    if (Asleep.empty()) {
        PendingWakeBoxes.clear();
        return;
    }
    SleeperCollector collector(*this);
    for (size_t i = 0; i + 1 < PendingWakeBoxes.size(); i += 2) {
        const glm::vec3 slack(WAKE_SLACK);
        Broadphase->aabbTest(ToBullet(PendingWakeBoxes[i] - slack),
                             ToBullet(PendingWakeBoxes[i + 1] + slack), collector);
    }
    PendingWakeBoxes.clear();
    for (const int32_t slot : WakeRequests) {
        Body& body = At(slot);
        body.WakePending = false;
        if (body.Alive && body.Kind == BodyKind::Dynamic && body.Asleep) {
            Wake(slot);
        }
    }
    WakeRequests.clear();
}

} // namespace engine
