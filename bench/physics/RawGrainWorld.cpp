// The raw Bullet baselines. LayerSettings repeats, against Bullet itself, every choice the physics
// layer makes for grains (thresholds, margins, inertia, solver, sweeps against fixed bodies only,
// sleeping in place, the manifold pass for events), so that the pair BM_X / BM_X_Baseline measures
// what the entity world costs on top; BulletDefaults is Bullet as it comes.

#include "bench/physics/RawGrainWorld.h"

#include "engine/physics/BulletMemory.h"
#include "engine/physics/GrainBody.h"
#include "engine/physics/PhysicsSettings.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletDynamicsCommon.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <vector>

#include "tests/support/physics/GrainScene.h"

// A process-wide margin of Bullet's tree broadphase, shared by every world; the constructor sets
// it for a world with Bullet's defaults.
extern btScalar gDbvtMargin;

namespace physics_bench {

namespace {

// Filter bits. Moving bodies meet both groups and fixed ones meet only moving ones, so pairs of
// resting grains cost no collision work.
constexpr int MOVING = 1;
constexpr int FIXED = 2;

btVector3 ToBullet(glm::vec3 v) {
    return {v.x, v.y, v.z};
}

// Finds the first fixed body on a moving sphere's path. Its mask leaves out the MOVING group, so
// awake grains never stop the sweep, while frozen ones do because Freeze puts them in FIXED.
class FixedHit final : public btCollisionWorld::ClosestConvexResultCallback {
public:
    FixedHit(const btCollisionObject& self, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to)
        , _self(&self) {
        m_collisionFilterGroup = MOVING;
        m_collisionFilterMask = FIXED;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return other != _self && other->hasContactResponse()
               && ClosestConvexResultCallback::needsCollision(proxy);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool world) override {
        // Skips surfaces the sphere is leaving. Moving down onto a floor with normal (0, 1, 0)
        // gives a negative product and counts; moving up from it gives a positive one. Returning 1
        // leaves the closest hit as it was, so the sweep goes on looking.
        if (result.m_hitNormalLocal.dot(m_convexToWorld - m_convexFromWorld) >= 0.0f) {
            return 1.0f;
        }
        return ClosestConvexResultCallback::addSingleResult(result, world);
    }

private:
    const btCollisionObject* _self;
};

// Sweeps fast bodies against fixed bodies only, as the layer's world does.
class SweptWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    // Sorted by address because CollectEvents looks manifolds up with a binary search. The
    // pointers hold only until the next step releases them.
    void GetPredictive(std::vector<const btPersistentManifold*>& out) const {
        out.clear();
        for (int i = 0; i < m_predictiveManifolds.size(); ++i) {
            out.push_back(m_predictiveManifolds[i]);
        }
        std::sort(out.begin(), out.end());
    }

protected:
    // Gives the solver a contact ahead of a fast body, so that it stops at the surface instead of
    // passing through within one step. Last step's predictive manifolds go first, or they would
    // pile up.
    void createPredictiveContacts(btScalar timeStep) override {
        releasePredictiveContacts();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody& body = *m_nonStaticRigidBodies[i];
            const btScalar radius = body.getCcdSweptSphereRadius();
            // A frozen grain stays in this list of non-static bodies although its mass is zero, so
            // the static flag has to be tested here.
            if (!body.isActive() || body.isStaticOrKinematicObject() || radius <= 0.0f) {
                continue;
            }
            btTransform predicted;
            body.predictIntegratedTransform(timeStep, predicted);
            const btTransform& current = body.getWorldTransform();
            // Only a move longer than the radius can skip past a surface. With a radius of 0.05
            // and 60 steps a second, that means grains faster than 3 units a second.
            if ((predicted.getOrigin() - current.getOrigin()).length2() <= radius * radius) {
                continue;
            }
            FixedHit sweep(body, current.getOrigin(), predicted.getOrigin());
            const btSphereShape sphere(radius);
            predicted.setBasis(current.getBasis());
            convexSweepTest(&sphere, current, predicted, sweep);
            if (!sweep.hasHit() || sweep.m_closestHitFraction >= 1.0f) {
                continue;
            }
            const btVector3 travel =
                (predicted.getOrigin() - current.getOrigin()) * sweep.m_closestHitFraction;
            const btCollisionObject& hit = *sweep.m_hitCollisionObject;
            btPersistentManifold* manifold = m_dispatcher1->getNewManifold(&body, &hit);
            m_predictiveManifolds.push_back(manifold);
            const btVector3 onHit = current.getOrigin() + travel;
            // The distance is the gap left along the normal. A grain due to fall 0.5 straight down
            // that hits at fraction 0.4 has travel 0.2 and so distance 0.2; the solver lets it
            // close that gap and no more. Passing true below marks the point as predictive, since
            // its gap may exceed Bullet's contact breaking threshold.
            btManifoldPoint point(btVector3(0, 0, 0), hit.getWorldTransform().inverse() * onHit,
                                  sweep.m_hitNormalWorld, travel.dot(-sweep.m_hitNormalWorld));
            btManifoldPoint& added =
                manifold->getContactPoint(manifold->addManifoldPoint(point, true));
            added.m_combinedRestitution = 0.0f;
            added.m_combinedFriction = gCalculateCombinedFrictionCallback(&body, &hit);
            added.m_positionWorldOnA = current.getOrigin();
            added.m_positionWorldOnB = onHit;
        }
    }
};

// Quiet counts the seconds a grain has stayed slow and lasts between steps, as does Asleep.
// Freeze, Wake and Touching are worked out afresh each step by LayerSleep and the contact pass.
// The body is held by pointer, so its address survives when the vector grows.
struct Grain {
    std::unique_ptr<btRigidBody> Body;
    float Quiet = 0.0f;
    bool Asleep = false;
    bool Freeze = false;
    bool Wake = false;
    bool Touching = false;
};

// A and B are indices into Grains, with -1 for the paper.
struct Event {
    int A;
    int B;
    btVector3 Normal;
    btVector3 Point;
};

} // namespace

// Members are destroyed in reverse order, so the world goes before the solver, broadphase and
// dispatcher it points to. The bodies go before the world, which is why the destructor takes them
// out of it first.
struct RawGrainWorld::State {
    RawSettings Mode;
    engine::PhysicsSettings Settings;
    engine::GrainBody GrainDesc = engine::MakeGrainBody();
    std::unique_ptr<btDefaultCollisionConfiguration> Configuration;
    std::unique_ptr<btCollisionDispatcher> Dispatcher;
    std::unique_ptr<btDbvtBroadphase> Broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> Solver;
    std::unique_ptr<btDiscreteDynamicsWorld> Dynamics;
    std::unique_ptr<btBoxShape> PaperShape;
    std::unique_ptr<btRigidBody> Paper;
    std::unique_ptr<btBoxShape> GrainShape;
    btVector3 Inertia{0, 0, 0};
    std::vector<Grain> Grains;
    std::vector<Event> Events;
    std::vector<const btPersistentManifold*> Predictive;
    std::vector<std::pair<int, int>> QuietContacts;
    std::vector<int> Groups;

    // Finds the root of a group and shortens the path on the way. With parents 5 to 3 to 1, the
    // call for 5 points it straight at 1 and returns 1.
    int FindGroup(int index) {
        while (Groups[static_cast<size_t>(index)] != index) {
            int& parent = Groups[static_cast<size_t>(index)];
            parent = Groups[static_cast<size_t>(parent)];
            index = parent;
        }
        return index;
    }

    // As the layer: quiet grains touching each other settle together when one rests on
    // something still.
    void SettleGroups() {
        Groups.resize(Grains.size());
        for (size_t i = 0; i < Grains.size(); ++i) {
            Groups[i] = static_cast<int>(i);
        }
        for (const auto& [a, b] : QuietContacts) {
            // Checked again because a contact handled after this pair was noted may have cleared
            // either grain's Freeze.
            if (Grains[static_cast<size_t>(a)].Freeze && Grains[static_cast<size_t>(b)].Freeze) {
                const int ga = FindGroup(a);
                const int gb = FindGroup(b);
                // The lower index becomes the root, so a parent never has a higher index than its
                // child and no cycle can form.
                Groups[static_cast<size_t>(std::max(ga, gb))] = std::min(ga, gb);
            }
        }
        QuietContacts.clear();
        for (size_t i = 0; i < Grains.size(); ++i) {
            // Support is gathered at the root before any grain reads it. If grain 7 lies on grain
            // 4 and 4 on the paper, root 4 is Touching and both may freeze; a quiet pair in
            // mid-air has no such root and stays awake.
            if (Grains[i].Freeze && Grains[i].Touching) {
                Grains[static_cast<size_t>(FindGroup(static_cast<int>(i)))].Touching = true;
            }
        }
        for (size_t i = 0; i < Grains.size(); ++i) {
            Grain& grain = Grains[i];
            grain.Freeze = grain.Freeze
                           && Grains[static_cast<size_t>(FindGroup(static_cast<int>(i)))].Touching;
        }
    }

    bool Layer() const { return Mode == RawSettings::LayerSettings; }

    // An upper bound on the speed of any corner: the centre's speed plus the spin times the half
    // diagonal. A grain spinning in place therefore doesn't pass for still.
    float Fastest(const btRigidBody& body) const {
        const float radius = glm::length(glm::vec3(GrainDesc.Shape.HalfExtents));
        return body.getLinearVelocity().length() + body.getAngularVelocity().length() * radius;
    }

    // Writes the filter into the broadphase handle, so the body must already be in the world.
    void SetGroup(btRigidBody& body, int group) {
        body.getBroadphaseHandle()->m_collisionFilterGroup = group;
        body.getBroadphaseHandle()->m_collisionFilterMask =
            group == FIXED ? MOVING : (MOVING | FIXED);
    }

    // Turns a resting grain into a fixed body where it lies. Bullet's interpolation state is
    // cleared too, so no old motion is left in it. Zero mass sets the static flag, and the world
    // inertia has to be refreshed separately because setMassProps changes only the local one.
    void Freeze(Grain& grain) {
        btRigidBody& body = *grain.Body;
        const btVector3 zero(0, 0, 0);
        body.setLinearVelocity(zero);
        body.setAngularVelocity(zero);
        body.setInterpolationLinearVelocity(zero);
        body.setInterpolationAngularVelocity(zero);
        body.setInterpolationWorldTransform(body.getWorldTransform());
        body.forceActivationState(ISLAND_SLEEPING);
        body.setMassProps(0.0f, zero);
        body.updateInertiaTensor();
        SetGroup(body, FIXED);
        grain.Asleep = true;
        grain.Quiet = 0.0f;
    }

    // Undoes Freeze. Gravity comes after the mass because Bullet stores it as a force worked out
    // from the current mass, which was zero while frozen. Deactivation is disabled so that
    // LayerSleep alone decides when the grain rests.
    void Thaw(Grain& grain) {
        btRigidBody& body = *grain.Body;
        body.setMassProps(GrainDesc.Mass.Mass, Inertia);
        body.updateInertiaTensor();
        body.setGravity(ToBullet(Settings.Gravity));
        body.forceActivationState(DISABLE_DEACTIVATION);
        SetGroup(body, MOVING);
        grain.Asleep = false;
        grain.Quiet = 0.0f;
    }

    // Records what one contact means for self; CollectEvents calls it once for each side. A null
    // self is the paper, which has no sleep state, and a null other means self lies on the paper.
    void NoteContact(Grain* self, const Grain* other, float distance) {
        if (self == nullptr) {
            return;
        }
        self->Touching = self->Touching || other == nullptr || other->Asleep;
        const bool otherFast =
            other != nullptr && !other->Asleep && Fastest(*other->Body) > Settings.WakeSpeed;
        // A sleeper wakes only for a fast awake neighbour. An awake grain loses its Freeze for the
        // same reason, or when it overlaps by more than a tenth of its half extent, so that the
        // solver can push it out first: for 0.05 that is deeper than 0.005.
        if (self->Asleep) {
            self->Wake = self->Wake || otherFast;
        } else if (otherFast || distance < -0.1f * GrainDesc.Shape.HalfExtents.x) {
            self->Freeze = false;
        }
    }

    // Proposes grains for freezing. It must run before CollectEvents, which can only withdraw a
    // Freeze, never grant one. One fast step sets Quiet back to zero, so the quiet time has to be
    // unbroken.
    void LayerSleep(float dt) {
        for (Grain& grain : Grains) {
            grain.Freeze = false;
            grain.Wake = false;
            grain.Touching = false;
            if (grain.Asleep) {
                continue;
            }
            grain.Quiet = Fastest(*grain.Body) < Settings.SleepSpeed ? grain.Quiet + dt : 0.0f;
            grain.Freeze = grain.Quiet >= Settings.SleepTime;
        }
    }

    // The pointer goes into the Grains vector, so don't keep it across AddGrain, which may move
    // the elements.
    Grain* GrainOf(const btCollisionObject* object) {
        const int index = object->getUserIndex();
        return index >= 0 ? &Grains[static_cast<size_t>(index)] : nullptr;
    }

    // Makes at most one event for each manifold, from its deepest point, and in layer mode feeds
    // the sleep flags from the same pass. Contacts that are filtered out here neither wake nor
    // support a grain.
    void CollectEvents() {
        Events.clear();
        Predictive.clear();
        if (Layer()) {
            static_cast<const SweptWorld*>(Dynamics.get())->GetPredictive(Predictive);
        }
        for (int i = 0; i < Dispatcher->getNumManifolds(); ++i) {
            const btPersistentManifold* manifold = Dispatcher->getManifoldByIndexInternal(i);
            const int contacts = manifold->getNumContacts();
            if (contacts == 0) {
                continue;
            }
            // Distance is negative in overlap, so the smallest one is the deepest.
            int deepest = 0;
            for (int p = 1; p < contacts; ++p) {
                if (manifold->getContactPoint(p).getDistance()
                    < manifold->getContactPoint(deepest).getDistance()) {
                    deepest = p;
                }
            }
            const btManifoldPoint& point = manifold->getContactPoint(deepest);
            // A predictive contact has a gap by design, so distance says nothing about a touch; it
            // counts only if the solver pushed on it. With Bullet's defaults the list is empty and
            // all manifolds go by distance.
            if (std::binary_search(Predictive.begin(), Predictive.end(), manifold)) {
                if (point.m_appliedImpulse <= 0.0f) {
                    continue;
                }
            } else if (point.getDistance() > Settings.ContactEventDistance) {
                continue;
            }
            Grain* a = GrainOf(manifold->getBody0());
            Grain* b = GrainOf(manifold->getBody1());
            if (Layer()) {
                NoteContact(a, b, point.getDistance());
                NoteContact(b, a, point.getDistance());
                if (a != nullptr && b != nullptr && a->Freeze && b->Freeze) {
                    QuietContacts.emplace_back(manifold->getBody0()->getUserIndex(),
                                               manifold->getBody1()->getUserIndex());
                }
            }
            Events.push_back({manifold->getBody0()->getUserIndex(),
                              manifold->getBody1()->getUserIndex(), point.m_normalWorldOnB,
                              point.m_positionWorldOnB});
        }
    }
};

RawGrainWorld::RawGrainWorld(RawSettings settings)
    : _state(std::make_unique<State>()) {
    State& state = *_state;
    state.Mode = settings;
    engine::detail::SetUpBullet();
    // These are globals, so they are set after SetUpBullet to have the last word, and they also
    // change for worlds already alive.
    if (!state.Layer()) {
        gDbvtMargin = 0.05f;               // Bullet's own
        gContactBreakingThreshold = 0.02f; // Bullet's own
    }
    state.Configuration = std::make_unique<btDefaultCollisionConfiguration>();
    state.Dispatcher = std::make_unique<btCollisionDispatcher>(state.Configuration.get());
    state.Broadphase = std::make_unique<btDbvtBroadphase>();
    state.Solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    if (state.Layer()) {
        state.Dynamics =
            std::make_unique<SweptWorld>(state.Dispatcher.get(), state.Broadphase.get(),
                                         state.Solver.get(), state.Configuration.get());
        // Spares resting bodies the update of their bounding boxes.
        state.Dynamics->setForceUpdateAllAabbs(false);
        btContactSolverInfo& solver = state.Dynamics->getSolverInfo();
        solver.m_numIterations = state.Settings.SolverIterations;
        solver.m_solverMode |= SOLVER_ENABLE_FRICTION_DIRECTION_CACHING;
        // Turns off Bullet's own continuous motion handling; SweptWorld's sweeps don't look at
        // this flag.
        state.Dynamics->getDispatchInfo().m_useContinuous = false;
    } else {
        state.Dynamics = std::make_unique<btDiscreteDynamicsWorld>(
            state.Dispatcher.get(), state.Broadphase.get(), state.Solver.get(),
            state.Configuration.get());
    }
    state.Dynamics->setGravity(ToBullet(state.Settings.Gravity));

    const testing_support::PaperShape paper;
    state.PaperShape = std::make_unique<btBoxShape>(
        btVector3(paper.Size.x * 0.5f, paper.Depth * 0.5f, paper.Size.y * 0.5f));
    btRigidBody::btRigidBodyConstructionInfo paperInfo(0.0f, nullptr, state.PaperShape.get());
    // Lowers the box by half its depth, which puts its top face at y = 0.
    paperInfo.m_startWorldTransform.setOrigin(btVector3(0.0f, -paper.Depth * 0.5f, 0.0f));
    if (state.Layer()) {
        paperInfo.m_friction = paper.Friction;
    }
    state.Paper = std::make_unique<btRigidBody>(paperInfo);
    state.Paper->setUserIndex(-1);
    if (state.Layer()) {
        state.Dynamics->addRigidBody(state.Paper.get(), FIXED, MOVING);
    } else {
        state.Dynamics->addRigidBody(state.Paper.get());
    }

    const float half = state.GrainDesc.Shape.HalfExtents.x;
    state.GrainShape = std::make_unique<btBoxShape>(btVector3(half, half, half));
    if (state.Layer()) {
        // A Bullet box keeps its outer size when its margin changes, so this alters the collision
        // margin and not the grain's extent.
        state.GrainShape->setMargin(
            std::min(state.Settings.MaxMargin, state.Settings.MarginFraction * half));
    }
    state.GrainShape->calculateLocalInertia(state.GrainDesc.Mass.Mass, state.Inertia);
    if (state.Layer()) {
        // Scaled once here and then used by both AddGrain and Thaw, so a woken grain gets back the
        // inertia it started with.
        state.Inertia *= state.GrainDesc.Mass.InertiaScale;
    }
    state.Grains.reserve(20000);
}

RawGrainWorld::~RawGrainWorld() {
    State& state = *_state;
    for (Grain& grain : state.Grains) {
        state.Dynamics->removeRigidBody(grain.Body.get());
    }
    state.Dynamics->removeRigidBody(state.Paper.get());
}

void RawGrainWorld::AddGrain(const engine::BodyPose& pose) {
    State& state = *_state;
    const engine::GrainBody& desc = state.GrainDesc;
    btRigidBody::btRigidBodyConstructionInfo info(desc.Mass.Mass, nullptr, state.GrainShape.get(),
                                                  state.Inertia);
    const glm::quat q = pose.Rotation;
    // Bullet's quaternion takes w last, while glm's constructor takes it first.
    info.m_startWorldTransform =
        btTransform(btQuaternion(q.x, q.y, q.z, q.w), ToBullet(pose.Position));
    if (state.Layer()) {
        info.m_friction = desc.Shape.Friction;
        info.m_restitution = desc.Shape.Restitution;
        info.m_linearDamping = desc.Damping.Linear;
        info.m_angularDamping = desc.Damping.Angular;
    }
    Grain& grain = state.Grains.emplace_back();
    grain.Body = std::make_unique<btRigidBody>(info);
    btRigidBody& body = *grain.Body;
    // The index stays valid because grains are only ever appended.
    body.setUserIndex(static_cast<int>(state.Grains.size() - 1));
    if (state.Layer()) {
        // The half extent is the radius of the largest sphere inside the cube, so a sweep never
        // reports a hit the cube itself would miss.
        body.setCcdSweptSphereRadius(desc.Shape.HalfExtents.x);
        state.Dynamics->addRigidBody(&body, MOVING, MOVING | FIXED);
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        state.Dynamics->addRigidBody(&body);
    }
}

int RawGrainWorld::Step(float dt) {
    State& state = *_state;
    // Zero substeps makes Bullet take exactly one step of dt, with no fixed-rate clock in between.
    state.Dynamics->stepSimulation(dt, 0);
    if (state.Layer()) {
        state.LayerSleep(dt);
    }
    state.CollectEvents();
    if (state.Layer()) {
        // Groups settle only after all contacts are in, since any of them may withdraw a Freeze or
        // add support. Freezing and thawing come last, so the contact pass sees the same sleep
        // state for every grain.
        state.SettleGroups();
        for (Grain& grain : state.Grains) {
            if (grain.Asleep && grain.Wake) {
                state.Thaw(grain);
            } else if (!grain.Asleep && grain.Freeze) {
                state.Freeze(grain);
            }
        }
    }
    return static_cast<int>(state.Events.size());
}

int RawGrainWorld::GetSleepingCount() const {
    int sleeping = 0;
    for (const Grain& grain : _state->Grains) {
        // Covers both modes: Asleep is set only by the layer's rules, the activation state also by
        // Bullet's own sleeping. A grain with both counts once.
        sleeping += grain.Asleep || grain.Body->getActivationState() == ISLAND_SLEEPING ? 1 : 0;
    }
    return sleeping;
}

} // namespace physics_bench
