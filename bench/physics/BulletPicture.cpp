/*
 * Builds a Bullet world from a list of grains and a paper plan, then steps it and counts contacts.
 * The constructor splits the grains: stuck ones become child spheres of the paper's compound
 * shape, loose ones become bodies through AddBody, which AddGrain uses later as well. TurnPaper
 * only places the paper at its new pose; the next Step carries the move into the contacts. State
 * owns the world together with the shapes and bodies it points to.
 */
#include "bench/physics/BulletPicture.h"

#include "engine/physics/GrainBody.h"
#include "engine/physics/PhysicsSettings.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletDynamicsCommon.h>

namespace physics_bench {

namespace {

btVector3 ToBullet(glm::vec3 v) {
    return {v.x, v.y, v.z};
}

// Bullet takes the quaternion's w last, whereas glm's constructor takes it first.
btTransform ToBullet(const engine::BodyPose& pose) {
    const glm::quat q = glm::normalize(pose.Rotation);
    return btTransform(btQuaternion(q.x, q.y, q.z, q.w), ToBullet(pose.Position));
}

} // namespace

// Members are destroyed in reverse order, so World goes before the solver, broadphase, dispatcher
// and configuration it points to.
struct BulletPicture::State {
    btDefaultCollisionConfiguration Configuration;
    btCollisionDispatcher Dispatcher{&Configuration};
    btDbvtBroadphase Broadphase;
    btSequentialImpulseConstraintSolver Solver;
    btDiscreteDynamicsWorld World{&Dispatcher, &Broadphase, &Solver, &Configuration};
    btSphereShape GrainShape{0.025f};
    btBoxShape SheetShape{btVector3(2.0f, 0.01f, 2.75f)};
    // True builds a bounding-box tree over the children, so a loose grain is tested against nearby
    // stuck grains only.
    btCompoundShape PaperShape{true};
    std::unique_ptr<btRigidBody> Paper;
    std::vector<std::unique_ptr<btRigidBody>> Grains;

    // Grains and Paper are destroyed before World, which would otherwise keep dangling pointers to
    // them.
    ~State() {
        for (const auto& grain : Grains) {
            World.removeRigidBody(grain.get());
        }
        World.removeRigidBody(Paper.get());
    }
};

BulletPicture::BulletPicture(const std::vector<PictureGrain>& grains, const PaperPlan& paper)
    : _state(std::make_unique<State>()) {
    State& s = *_state;
    const engine::PhysicsSettings settings;
    // Comes before the bodies are added: addRigidBody copies the world's gravity into each dynamic
    // body.
    s.World.setGravity(ToBullet(settings.Gravity));
    s.World.getSolverInfo().m_numIterations = settings.SolverIterations;
    s.SheetShape =
        btBoxShape(btVector3(paper.Size.x * 0.5f, paper.Thickness * 0.5f, paper.Size.y * 0.5f));
    // The outer size stays the same: a half thickness of 0.01 becomes an inner 0.008 plus this
    // margin.
    s.SheetShape.setMargin(0.002f);
    // In the paper's own space: the sheet over [0, size], its glued face at y = 0.
    s.PaperShape.addChildShape(
        btTransform(btQuaternion::getIdentity(),
                    btVector3(paper.Size.x * 0.5f, paper.Thickness * 0.5f, paper.Size.y * 0.5f)),
        &s.SheetShape);
    for (const PictureGrain& stuck : grains) {
        if (stuck.Stuck) {
            s.PaperShape.addChildShape(
                btTransform(btQuaternion::getIdentity(), ToBullet(stuck.Local)), &s.GrainShape);
        }
    }
    // Zero mass keeps forces from moving the paper; the kinematic flag below lets TurnPaper move
    // it.
    btRigidBody::btRigidBodyConstructionInfo sheet(0.0f, nullptr, &s.PaperShape);
    sheet.m_startWorldTransform = ToBullet(PaperPoseAt(0.0f));
    sheet.m_friction = paper.Friction;
    s.Paper = std::make_unique<btRigidBody>(sheet);
    s.Paper->setCollisionFlags(s.Paper->getCollisionFlags()
                               | btCollisionObject::CF_KINEMATIC_OBJECT);
    s.World.addRigidBody(s.Paper.get());
    // At rest until it turns: an active kinematic body keeps everything it touches awake.
    s.Paper->setActivationState(ISLAND_SLEEPING);
    for (const PictureGrain& loose : grains) {
        if (!loose.Stuck) {
            AddBody({loose.World, loose.Rotation}, glm::vec3(0.0f));
            // The picture lies settled, as it does in the granular solver after its settling
            // frames: Bullet would keep a whole heap awake for two seconds before it sleeps.
            s.Grains.back()->setActivationState(ISLAND_SLEEPING);
        }
    }
}

void BulletPicture::AddBody(const engine::BodyPose& pose, glm::vec3 velocity) {
    State& s = *_state;
    const engine::PhysicsSettings settings;
    const engine::GrainBody grain = engine::MakeGrainBody();
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    s.GrainShape.calculateLocalInertia(grain.Mass.Mass, inertia);
    // With no motion state, the body starts from m_startWorldTransform.
    btRigidBody::btRigidBodyConstructionInfo info(grain.Mass.Mass, nullptr, &s.GrainShape,
                                                  inertia * grain.Mass.InertiaScale);
    info.m_startWorldTransform = ToBullet(pose);
    info.m_friction = grain.Shape.Friction;
    info.m_angularDamping = grain.Damping.Angular;
    info.m_linearSleepingThreshold = settings.SleepSpeed;
    info.m_angularSleepingThreshold = settings.SleepSpeed;
    s.Grains.push_back(std::make_unique<btRigidBody>(info));
    s.Grains.back()->setLinearVelocity(ToBullet(velocity));
    // The world keeps the raw pointer, which stays valid when Grains grows because only the
    // unique_ptrs move.
    s.World.addRigidBody(s.Grains.back().get());
}

void BulletPicture::AddGrain(const engine::BodyPose& pose) {
    AddBody(pose, {0.0f, -3.0f, 0.0f});
}

BulletPicture::~BulletPicture() = default;

void BulletPicture::TurnPaper(float degrees) {
    // The interpolation transform keeps the old pose: the step turns the move into a velocity.
    _state->Paper->setWorldTransform(ToBullet(PaperPoseAt(degrees)));
    // Forced, because a plain activate() ignores static and kinematic bodies, and Bullet derives
    // no velocity for a sleeping paper.
    _state->Paper->activate(true);
}

int BulletPicture::Step(float dt) {
    State& s = *_state;
    // Zero substeps makes Bullet advance once by exactly dt, not in fixed slices.
    s.World.stepSimulation(dt, 0);
    int events = 0;
    const engine::PhysicsSettings settings;
    for (int i = 0; i < s.Dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold& manifold = *s.Dispatcher.getManifoldByIndexInternal(i);
        for (int p = 0; p < manifold.getNumContacts(); ++p) {
            // Bullet also keeps points that are slightly apart, hence the distance test; a
            // manifold with four close points still counts once.
            if (manifold.getContactPoint(p).getDistance() <= settings.ContactEventDistance) {
                ++events;
                break;
            }
        }
    }
    return events;
}

int BulletPicture::CountAwake() const {
    int awake = 0;
    for (const auto& grain : _state->Grains) {
        awake += grain->isActive() ? 1 : 0;
    }
    return awake;
}

} // namespace physics_bench
