#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/physics/BulletMemory.h"
#include "engine/physics/detail/PhysicsWorldState.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletDynamicsCommon.h>
#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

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

btTransform ToBullet(const BodyPose& pose) {
    const glm::quat q = glm::normalize(pose.Rotation);
    return btTransform(btQuaternion(q.x, q.y, q.z, q.w), ToBullet(pose.Position));
}

BodyPose ToPose(const btTransform& transform) {
    const btQuaternion q = transform.getRotation();
    return {ToGlm(transform.getOrigin()), glm::quat(q.w(), q.x(), q.y(), q.z())};
}

bool IsFinite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsUsableRotation(glm::quat q) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return std::isfinite(length) && length > 1e-6f;
}

std::string Name(Entity owner) {
    return fmt::format("entity {}:{}", owner.Index, owner.Version);
}

// Why the body cannot be made, or an empty string.
std::string FindBodyProblem(const BodyDesc& desc, std::span<const detail::ConvexMeshData> meshes) {
    if (std::string shape = detail::FindColliderProblem(desc.Shape, meshes); !shape.empty()) {
        return shape;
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
    if (desc.Motion != BodyMotion::Dynamic) {
        return {};
    }
    const float mass = desc.Mass.Mass;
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

Error Refusal(const BodyDesc& desc, const std::string& problem) {
    return Error("Physics: {} is left out of the physics world: {}", Name(desc.Owner), problem);
}

int GroupOf(const Body& body) {
    if (body.Desc.Shape.IsTrigger()) {
        return detail::GROUP_TRIGGER;
    }
    const bool moving = body.Kind == BodyKind::Dynamic && !body.Asleep;
    return moving ? detail::GROUP_MOVING : detail::GROUP_FIXED;
}

int MaskOf(int group) {
    using namespace detail;
    return group == GROUP_FIXED ? (GROUP_MOVING | GROUP_TRIGGER)
                                : (GROUP_MOVING | GROUP_FIXED | GROUP_TRIGGER);
}

} // namespace

// [State]

PhysicsWorld::State::State(const PhysicsSettings& settings)
    : Settings(settings) {
    detail::SetUpBullet();
    Configuration = std::make_unique<btDefaultCollisionConfiguration>();
    Dispatcher = std::make_unique<btCollisionDispatcher>(Configuration.get());
    PairCache = detail::CreatePairCache(*this);
    Broadphase = std::make_unique<btDbvtBroadphase>(PairCache.get());
    Solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    Dynamics = detail::CreateDynamicsWorld(*Dispatcher, *Broadphase, *Solver, *Configuration);
    Dynamics->setGravity(ToBullet(settings.Gravity));
    // Static bodies are sleeping objects whose bounds only change when they are moved.
    Dynamics->setForceUpdateAllAabbs(false);
    // Bounds of where a body is, not of its whole step: swept bounds make every grain of a falling
    // stream pair with those above and below it. Our own sweeps keep fast bodies out of fixed ones.
    Dynamics->getDispatchInfo().m_useContinuous = false;
    btContactSolverInfo& solver = Dynamics->getSolverInfo();
    solver.m_numIterations = std::max(1, settings.SolverIterations);
    solver.m_solverMode |= SOLVER_ENABLE_FRICTION_DIRECTION_CACHING;
}

PhysicsWorld::State::~State() {
    // Bullet's world touches its objects when it goes: take them out while they exist.
    for (Body& body : Bodies) {
        if (body.Alive && body.Object != nullptr && body.Object->getBroadphaseHandle() != nullptr) {
            Dynamics->removeRigidBody(body.Object.get());
        }
    }
    for (Cell& cell : Cells) {
        if (cell.Alive) {
            Dynamics->removeRigidBody(cell.Object.get());
        }
    }
    Bodies.clear();
    Cells.clear();
    Shapes.clear();
    Dynamics.reset();
    Solver.reset();
    Broadphase.reset();
    PairCache.reset();
}

Body* PhysicsWorld::State::Find(BodyHandle handle) {
    if (handle.Index < 0 || static_cast<size_t>(handle.Index) >= Bodies.size()) {
        return nullptr;
    }
    Body& body = At(handle.Index);
    return body.Alive && body.Generation == handle.Generation ? &body : nullptr;
}

const Body* PhysicsWorld::State::Find(BodyHandle handle) const {
    return const_cast<State*>(this)->Find(handle);
}

int32_t PhysicsWorld::State::AllocateBody() {
    if (!FreeBodies.empty()) {
        const int32_t slot = FreeBodies.back();
        FreeBodies.pop_back();
        return slot;
    }
    Bodies.emplace_back();
    ContactEpochs.push_back(0);
    return static_cast<int32_t>(Bodies.size() - 1);
}

void PhysicsWorld::State::ReleaseBody(int32_t slot) {
    Body& body = At(slot);
    ReleaseShape(body.Shape);
    EndKeptContacts(slot);
    const uint32_t generation = body.Generation + 1;
    body = Body{};
    body.Generation = generation;
    FreeBodies.push_back(slot);
}

float PhysicsWorld::State::MarginFor(const detail::ColliderSizes& sizes) const {
    return std::min(Settings.MaxMargin, Settings.MarginFraction * sizes.InnerRadius);
}

detail::SharedShape& PhysicsWorld::State::AcquireShape(const Collider& collider) {
    const detail::ColliderSizes sizes = detail::MeasureCollider(collider, Meshes);
    const float margin = MarginFor(sizes);
    const detail::ShapeKey key{
        collider.Shape,  collider.HalfExtents.x, collider.HalfExtents.y, collider.HalfExtents.z,
        collider.Radius, collider.HalfHeight,    collider.Mesh.Index,    margin};
    detail::SharedShape& shared = Shapes[key];
    if (shared.Shape == nullptr) {
        shared.Shape = detail::CreateShape(collider, Meshes, glm::vec3(1.0f), margin);
    }
    ++shared.Users;
    return shared;
}

void PhysicsWorld::State::ReleaseShape(detail::SharedShape* shape) {
    if (shape == nullptr) {
        return;
    }
    if (--shape->Users > 0) {
        return;
    }
    for (auto it = Shapes.begin(); it != Shapes.end(); ++it) {
        if (&it->second == shape) {
            Shapes.erase(it);
            return;
        }
    }
}

void PhysicsWorld::State::LinkEntity(Entity owner, int32_t slot) {
    if (owner.Index < 0) {
        return;
    }
    const auto index = static_cast<size_t>(owner.Index);
    if (BodyByEntity.size() <= index) {
        BodyByEntity.resize(index + 1, -1);
    }
    BodyByEntity[index] = slot;
}

void PhysicsWorld::State::UnlinkEntity(Entity owner, int32_t slot) {
    if (owner.Index >= 0 && static_cast<size_t>(owner.Index) < BodyByEntity.size()
        && BodyByEntity[static_cast<size_t>(owner.Index)] == slot) {
        BodyByEntity[static_cast<size_t>(owner.Index)] = -1;
    }
}

void PhysicsWorld::State::AddToList(std::vector<int32_t>& list, int32_t slot) {
    At(slot).ListIndex = static_cast<int32_t>(list.size());
    list.push_back(slot);
}

void PhysicsWorld::State::RemoveFromList(std::vector<int32_t>& list, int32_t slot) {
    Body& body = At(slot);
    const auto index = static_cast<size_t>(body.ListIndex);
    Expect(index < list.size() && list[index] == slot, "a body is missing from its sleep list");
    const int32_t last = list.back();
    list[index] = last;
    At(last).ListIndex = static_cast<int32_t>(index);
    list.pop_back();
    body.ListIndex = -1;
}

void PhysicsWorld::State::AddRoot(Body& body, int32_t slot) {
    btRigidBody& object = *body.Object;
    object.setUserIndex(slot);
    const int group = GroupOf(body);
    Dynamics->addRigidBody(&object, group, MaskOf(group));
    if (body.Kind == BodyKind::Dynamic && !body.Asleep) {
        // Sleeping is ours (see Freeze): Bullet's island sleeping would wait for a whole pile.
        object.forceActivationState(DISABLE_DEACTIVATION);
        object.setGravity(ToBullet(Settings.Gravity * body.Desc.GravityFactor));
    }
}

void PhysicsWorld::State::RemoveRoot(Body& body) {
    Dynamics->removeRigidBody(body.Object.get());
}

void PhysicsWorld::State::MakeKinematic(Body& body) {
    btRigidBody& object = *body.Object;
    RemoveRoot(body);
    object.setCollisionFlags((object.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT)
                             | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.Kind = BodyKind::Kinematic;
    EndKeptContacts(object.getUserIndex());
    AddRoot(body, object.getUserIndex());
}

// [Construction]

PhysicsWorld::PhysicsWorld(const PhysicsSettings& settings)
    : _state(std::make_unique<State>(settings)) {}

PhysicsWorld::~PhysicsWorld() = default;

const PhysicsSettings& PhysicsWorld::GetSettings() const {
    return _state->Settings;
}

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
    return Ok();
}

Result<BodyHandle> PhysicsWorld::CreateBody(const BodyDesc& desc) {
    State& state = *_state;
    if (std::string problem = FindBodyProblem(desc, state.Meshes); !problem.empty()) {
        return Refusal(desc, problem);
    }
    const int32_t slot = state.AllocateBody();
    Body& body = state.At(slot);
    body.Alive = true;
    body.Desc = desc;
    body.Sizes = detail::MeasureCollider(desc.Shape, state.Meshes);
    body.Shape = &state.AcquireShape(desc.Shape);
    const bool dynamic = desc.Motion == BodyMotion::Dynamic;
    body.Kind = dynamic ? BodyKind::Dynamic : BodyKind::Static;
    if (!dynamic) {
        body.Desc.Speed = {};
    }

    const float mass = dynamic ? desc.Mass.Mass : 0.0f;
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if (dynamic) {
        body.Shape->Shape->calculateLocalInertia(mass, inertia);
        inertia *= desc.Mass.InertiaScale;
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, body.Shape->Shape.get(), inertia);
    info.m_startWorldTransform = ToBullet(body.Desc.Pose);
    info.m_friction = desc.Shape.Friction;
    info.m_restitution = desc.Shape.Restitution;
    info.m_linearDamping = dynamic ? desc.Damping.Linear : 0.0f;
    info.m_angularDamping = dynamic ? desc.Damping.Angular : 0.0f;
    body.Object = std::make_unique<btRigidBody>(info);
    btRigidBody& object = *body.Object;
    if (desc.Shape.IsTrigger()) {
        object.setCollisionFlags(object.getCollisionFlags()
                                 | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    if (dynamic) {
        object.setFlags(object.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        object.setLinearVelocity(ToBullet(desc.Speed.Linear));
        object.setAngularVelocity(ToBullet(desc.Speed.Angular));
        // Kept for our continuous collision: Bullet's own sweeps stay off (threshold 0).
        object.setCcdSweptSphereRadius(body.Sizes.InnerRadius);
    }
    state.AddRoot(body, slot);
    if (dynamic) {
        state.AddToList(state.Awake, slot);
    }
    state.LinkEntity(desc.Owner, slot);
    return BodyHandle{slot, body.Generation};
}

Result<BodyHandle> PhysicsWorld::CreateChildBody(const BodyDesc& desc, Entity parent,
                                                 const BodyPose& parentPose) {
    State& state = *_state;
    BodyDesc childDesc = desc;
    childDesc.Motion = BodyMotion::Static;
    childDesc.Speed = {};
    if (std::string problem = FindBodyProblem(childDesc, state.Meshes); !problem.empty()) {
        return Refusal(desc, problem);
    }
    if (desc.Shape.IsTrigger()) {
        return Refusal(desc, "a trigger cannot ride with a parent as a child body");
    }
    if (!IsFinite(parentPose.Position) || !IsUsableRotation(parentPose.Rotation)) {
        return Refusal(desc, fmt::format("its parent {} has a non-finite pose", Name(parent)));
    }
    const int32_t slot = state.AllocateBody();
    Body& body = state.At(slot);
    body.Alive = true;
    body.Kind = BodyKind::Child;
    body.Desc = childDesc;
    body.Sizes = detail::MeasureCollider(desc.Shape, state.Meshes);
    body.Shape = &state.AcquireShape(desc.Shape);
    body.Parent = parent;
    state.AddChild(slot, parentPose);
    state.LinkEntity(desc.Owner, slot);
    return BodyHandle{slot, body.Generation};
}

void PhysicsWorld::DestroyBody(BodyHandle handle) {
    State& state = *_state;
    Body* body = state.Find(handle);
    if (body == nullptr) {
        return;
    }
    const int32_t slot = handle.Index;
    if (body->Kind == BodyKind::Child) {
        state.RemoveChild(slot);
    } else if (body->Kind != BodyKind::Faulted) {
        state.QueueWakeAround(*body->Object);
        state.RemoveRoot(*body);
        if (body->Kind == BodyKind::Dynamic) {
            state.RemoveFromList(body->Asleep ? state.Asleep : state.Awake, slot);
        }
        if (body->Moving) {
            std::erase(state.MovingKinematics, slot);
        }
    }
    state.UnlinkEntity(body->Desc.Owner, slot);
    state.ReleaseBody(slot);
}

bool PhysicsWorld::IsFaulted(BodyHandle handle) const {
    const Body* body = _state->Find(handle);
    return body != nullptr && body->Kind == BodyKind::Faulted;
}

void PhysicsWorld::GetParents(std::vector<Entity>& out) const {
    out.clear();
    for (const auto& [parent, group] : _state->Parents) {
        out.push_back(parent);
    }
    std::sort(out.begin(), out.end());
}

bool PhysicsWorld::IsValid(BodyHandle body) const {
    return _state->Find(body) != nullptr;
}

BodyHandle PhysicsWorld::FindBody(Entity owner) const {
    const State& state = *_state;
    if (owner.Index < 0 || static_cast<size_t>(owner.Index) >= state.BodyByEntity.size()) {
        return {};
    }
    const int32_t slot = state.BodyByEntity[static_cast<size_t>(owner.Index)];
    if (slot < 0) {
        return {};
    }
    const Body& body = state.Bodies[static_cast<size_t>(slot)];
    if (!body.Alive || body.Desc.Owner != owner) {
        return {};
    }
    return {slot, body.Generation};
}

const BodyDesc& PhysicsWorld::GetDesc(BodyHandle handle) const {
    const Body* body = _state->Find(handle);
    Expect(body != nullptr, "reading a stale physics body");
    return body->Desc;
}

Entity PhysicsWorld::GetParent(BodyHandle handle) const {
    const Body* body = _state->Find(handle);
    return body != nullptr ? body->Parent : Entity{};
}

void PhysicsWorld::SetDynamicState(BodyHandle handle, const BodyPose& pose, const Velocity& speed) {
    State& state = *_state;
    Body* body = state.Find(handle);
    Expect(body != nullptr && body->Kind == BodyKind::Dynamic,
           "setting the state of a body that is not dynamic");
    if (!IsFinite(pose.Position) || !IsUsableRotation(pose.Rotation) || !IsFinite(speed.Linear)
        || !IsFinite(speed.Angular)) {
        LogError("Physics", "{}: ignoring a non-finite pose or velocity written by a system",
                 Name(body->Desc.Owner));
        return;
    }
    if (body->Asleep) {
        state.Wake(handle.Index);
    }
    body->Desc.Pose = pose;
    body->Desc.Speed = speed;
    btRigidBody& object = *body->Object;
    const btTransform transform = ToBullet(pose);
    object.setWorldTransform(transform);
    object.setInterpolationWorldTransform(transform);
    object.setLinearVelocity(ToBullet(speed.Linear));
    object.setAngularVelocity(ToBullet(speed.Angular));
    object.setInterpolationLinearVelocity(ToBullet(speed.Linear));
    object.setInterpolationAngularVelocity(ToBullet(speed.Angular));
    body->QuietTime = 0.0f;
}

void PhysicsWorld::SetStaticPose(BodyHandle handle, const BodyPose& pose) {
    State& state = *_state;
    Body* body = state.Find(handle);
    Expect(body != nullptr && (body->Kind == BodyKind::Static || body->Kind == BodyKind::Kinematic),
           "moving a body that is not a static root");
    if (!IsFinite(pose.Position) || !IsUsableRotation(pose.Rotation)) {
        LogError("Physics", "{}: ignoring a non-finite pose written by a system",
                 Name(body->Desc.Owner));
        return;
    }
    if (body->Kind == BodyKind::Static) {
        state.MakeKinematic(*body);
    }
    btRigidBody& object = *body->Object;
    state.QueueWakeAround(object);
    state.EndKeptContacts(handle.Index);
    body->Desc.Pose = pose;
    // The interpolation transform keeps the old pose: the step turns the move into a velocity.
    object.setWorldTransform(ToBullet(pose));
    object.activate(true);
    state.Dynamics->updateSingleAabb(&object);
    state.QueueWakeAround(object);
    if (!body->Moving) {
        body->Moving = true;
        state.MovingKinematics.push_back(handle.Index);
    }
    body->MovedStep = state.StepCount;
}

void PhysicsWorld::SetChildPose(BodyHandle handle, const BodyPose& local) {
    State& state = *_state;
    Body* body = state.Find(handle);
    Expect(body != nullptr && body->Kind == BodyKind::Child, "moving a body that is not a child");
    if (!IsFinite(local.Position) || !IsUsableRotation(local.Rotation)) {
        LogError("Physics", "{}: ignoring a non-finite pose written by a system",
                 Name(body->Desc.Owner));
        return;
    }
    const BodyPose& pose = local;
    state.EndKeptContacts(handle.Index);
    BodyDesc moved = body->Desc;
    moved.Pose = pose;
    Cell& cell = state.Cells[static_cast<size_t>(body->Cell)];
    if (state.KeyFor(body->Parent, moved) == cell.Key) {
        body->Desc.Pose = pose;
        cell.Shape->updateChildTransform(body->ChildIndex, ToBullet(pose), false);
        state.DirtyCells.push_back(body->Cell);
        cell.Dirty = true;
        return;
    }
    // Into another cell: the parent's pose outlives the old cell, which may go with this child.
    const BodyPose parentPose = state.Parents.at(body->Parent).Pose;
    state.RemoveChild(handle.Index);
    body->Desc.Pose = pose;
    state.AddChild(handle.Index, parentPose);
}

void PhysicsWorld::SetParentPose(Entity parent, const BodyPose& pose) {
    if (!IsFinite(pose.Position) || !IsUsableRotation(pose.Rotation)) {
        LogError("Physics", "{}: ignoring a non-finite parent pose", Name(parent));
        return;
    }
    _state->MoveParent(parent, pose);
}

const BodyPose* PhysicsWorld::FindParentPose(Entity parent) const {
    const auto found = _state->Parents.find(parent);
    return found != _state->Parents.end() ? &found->second.Pose : nullptr;
}

BodyPose PhysicsWorld::GetWorldPose(BodyHandle handle) const {
    const State& state = *_state;
    const Body* body = state.Find(handle);
    Expect(body != nullptr, "reading a stale physics body");
    if (body->Kind == BodyKind::Child) {
        const BodyPose& parent = state.Parents.at(body->Parent).Pose;
        return {parent.Position + parent.Rotation * body->Desc.Pose.Position,
                parent.Rotation * glm::normalize(body->Desc.Pose.Rotation)};
    }
    if (body->Kind == BodyKind::Faulted) {
        return body->Desc.Pose;
    }
    return ToPose(body->Object->getWorldTransform());
}

bool PhysicsWorld::IsSleeping(BodyHandle handle) const {
    const Body* body = _state->Find(handle);
    return body != nullptr && body->Kind == BodyKind::Dynamic && body->Asleep;
}

std::span<const CollisionEvent> PhysicsWorld::GetCollisionEvents() const {
    return _state->Collisions;
}

std::span<const TriggerEvent> PhysicsWorld::GetTriggerEvents() const {
    return _state->Triggers;
}

std::span<const MovedBody> PhysicsWorld::GetMovedBodies() const {
    return _state->Moved;
}

int PhysicsWorld::CountAwakeBodies() const {
    return static_cast<int>(_state->Awake.size());
}

PhysicsStats PhysicsWorld::GetStats() const {
    const State& state = *_state;
    PhysicsStats stats;
    for (const Body& body : state.Bodies) {
        if (!body.Alive) {
            continue;
        }
        ++stats.Bodies;
        stats.DynamicBodies += body.Kind == BodyKind::Dynamic ? 1 : 0;
        stats.ChildBodies += body.Kind == BodyKind::Child ? 1 : 0;
    }
    stats.SleepingBodies = static_cast<int>(state.Asleep.size());
    for (const Cell& cell : state.Cells) {
        stats.Cells += cell.Alive ? 1 : 0;
    }
    stats.CollisionObjects = state.Dynamics->getNumCollisionObjects();
    stats.Manifolds = state.Dispatcher->getNumManifolds();
    stats.Pairs = state.Broadphase->getOverlappingPairCache()->getNumOverlappingPairs();
    stats.Shapes = static_cast<int>(state.Shapes.size()) + stats.Cells;
    return stats;
}

// [Cells]

detail::CellKey PhysicsWorld::State::KeyFor(Entity parent, const BodyDesc& desc) const {
    const float size = std::max(Settings.ParentCellSize, 1e-3f);
    const glm::vec3 cell = glm::floor(desc.Pose.Position / size);
    // Clamped so that a child far outside its parent cannot overflow the cell coordinates.
    const auto coordinate = [](float value) {
        return static_cast<int32_t>(std::clamp(value, -1.0e6f, 1.0e6f));
    };
    return {parent,
            coordinate(cell.x),
            coordinate(cell.y),
            coordinate(cell.z),
            desc.Shape.Friction,
            desc.Shape.Restitution};
}

int32_t PhysicsWorld::State::FindOrMakeCell(const detail::CellKey& key,
                                            const BodyPose& parentPose) {
    if (const auto found = CellByKey.find(key); found != CellByKey.end()) {
        return found->second;
    }
    int32_t index = 0;
    if (!FreeCells.empty()) {
        index = FreeCells.back();
        FreeCells.pop_back();
    } else {
        index = static_cast<int32_t>(Cells.size());
        Cells.emplace_back();
    }
    auto [groupAt, madeGroup] = Parents.try_emplace(key.Parent);
    detail::ParentGroup& group = groupAt->second;
    if (madeGroup) {
        group.Pose = parentPose;
        group.StepPose = parentPose;
    }
    Cell& cell = Cells[static_cast<size_t>(index)];
    cell = Cell{};
    cell.Alive = true;
    cell.Key = key;
    cell.Shape = std::make_unique<btCompoundShape>(true, 0);
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, cell.Shape.get());
    info.m_startWorldTransform = ToBullet(group.Pose);
    info.m_friction = key.Friction;
    info.m_restitution = key.Restitution;
    cell.Object = std::make_unique<btRigidBody>(info);
    btRigidBody& object = *cell.Object;
    // Kinematic, so that when the parent turns what lies on the children is carried along.
    object.setCollisionFlags((object.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT)
                             | btCollisionObject::CF_KINEMATIC_OBJECT);
    object.setUserIndex(detail::CellUserIndex(index));
    Dynamics->addRigidBody(&object, detail::GROUP_FIXED, MaskOf(detail::GROUP_FIXED));
    object.setActivationState(ISLAND_SLEEPING);
    group.Cells.push_back(index);
    CellByKey.emplace(key, index);
    return index;
}

void PhysicsWorld::State::AddChild(int32_t slot, const BodyPose& parentPose) {
    Body& body = At(slot);
    const int32_t index = FindOrMakeCell(KeyFor(body.Parent, body.Desc), parentPose);
    Cell& cell = Cells[static_cast<size_t>(index)];
    cell.Shape->addChildShape(ToBullet(body.Desc.Pose), body.Shape->Shape.get());
    body.Cell = index;
    body.ChildIndex = static_cast<int32_t>(cell.Children.size());
    cell.Children.push_back(slot);
    if (!cell.Dirty) {
        cell.Dirty = true;
        DirtyCells.push_back(index);
    }
}

void PhysicsWorld::State::RemoveChild(int32_t slot) {
    Body& body = At(slot);
    const int32_t index = body.Cell;
    Cell& cell = Cells[static_cast<size_t>(index)];
    // Whatever rested on this child must not sleep on in mid-air.
    btVector3 low;
    btVector3 high;
    body.Shape->Shape->getAabb(cell.Object->getWorldTransform() * ToBullet(body.Desc.Pose), low,
                               high);
    PendingWakeBoxes.push_back(ToGlm(low));
    PendingWakeBoxes.push_back(ToGlm(high));
    // The compound moves its last child into the freed place; so do we.
    const auto last = static_cast<int32_t>(cell.Children.size() - 1);
    cell.Shape->removeChildShapeByIndex(body.ChildIndex);
    if (body.ChildIndex != last) {
        const int32_t moved = cell.Children[static_cast<size_t>(last)];
        cell.Children[static_cast<size_t>(body.ChildIndex)] = moved;
        At(moved).ChildIndex = body.ChildIndex;
    }
    cell.Children.pop_back();
    body.Cell = -1;
    body.ChildIndex = -1;
    if (!cell.Children.empty()) {
        if (!cell.Dirty) {
            cell.Dirty = true;
            DirtyCells.push_back(index);
        }
        return;
    }
    Dynamics->removeRigidBody(cell.Object.get());
    CellByKey.erase(cell.Key);
    const auto group = Parents.find(cell.Key.Parent);
    std::erase(group->second.Cells, index);
    if (group->second.Cells.empty()) {
        Parents.erase(group);
    }
    cell = Cell{};
    FreeCells.push_back(index);
}

void PhysicsWorld::State::MoveParent(Entity parent, const BodyPose& pose) {
    const auto found = Parents.find(parent);
    if (found == Parents.end() || found->second.Pose == pose) {
        return;
    }
    detail::ParentGroup& group = found->second;
    group.Pose = pose;
    const btTransform transform = ToBullet(pose);
    btVector3 low(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    btVector3 high = -low;
    for (const int32_t index : group.Cells) {
        Cell& cell = Cells[static_cast<size_t>(index)];
        btRigidBody& object = *cell.Object;
        btVector3 cellLow;
        btVector3 cellHigh;
        object.getCollisionShape()->getAabb(object.getWorldTransform(), cellLow, cellHigh);
        low.setMin(cellLow);
        high.setMax(cellHigh);
        // The cell stays asleep, so Bullet does no work of its own on it; the step before its
        // solve gives it the velocity of the move (PrepareStep), which carries what rests on it.
        object.setWorldTransform(transform);
        Dynamics->updateSingleAabb(&object);
        object.getCollisionShape()->getAabb(transform, cellLow, cellHigh);
        low.setMin(cellLow);
        high.setMax(cellHigh);
        cell.Moving = true;
    }
    if (!group.Moving) {
        group.Moving = true;
        MovingParents.push_back(parent);
    }
    group.MovedStep = StepCount;
    if (!group.Cells.empty()) {
        PendingWakeBoxes.push_back(ToGlm(low));
        PendingWakeBoxes.push_back(ToGlm(high));
    }
}

void PhysicsWorld::State::RefreshDirtyCells() {
    for (const int32_t index : DirtyCells) {
        Cell& cell = Cells[static_cast<size_t>(index)];
        if (!cell.Alive || !cell.Dirty) {
            continue;
        }
        cell.Dirty = false;
        cell.Shape->recalculateLocalAabb();
        Dynamics->updateSingleAabb(cell.Object.get());
    }
    DirtyCells.clear();
}

void PhysicsWorld::State::QueueWakeAround(const btRigidBody& object) {
    if (Asleep.empty()) {
        return;
    }
    btVector3 low;
    btVector3 high;
    object.getCollisionShape()->getAabb(object.getWorldTransform(), low, high);
    PendingWakeBoxes.push_back(ToGlm(low));
    PendingWakeBoxes.push_back(ToGlm(high));
}

} // namespace engine
