/*
 * Simulates scene objects in a Bullet world of their own and answers ray casts against them. Each
 * registered collider gets an entry with one Bullet body, found again from Bullet through the
 * body's user pointer. A step takes up transforms changed outside, carries out queued moves,
 * advances Bullet and writes the dynamic bodies' poses back. The matrix kept in each entry tells
 * outside changes from the scene's own writes, so whatever writes a transform here must also
 * refresh that matrix.
 */
#include "engine/physics/PhysicsScene.h"

#include "engine/core/Log.h"
#include "engine/physics/BulletMemory.h"
#include "engine/physics/SceneCollider.h"
#include "engine/physics/SceneRigidBody.h"
#include "engine/physics/detail/BulletConversions.h"
#include "engine/physics/detail/BulletShapes.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneTransform.h"

#include <btBulletDynamicsCommon.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

using detail::ToBullet;
using detail::ToGlm;

namespace {

// Longest step, in seconds; a stall is simulated as this much.
constexpr float MAX_STEP = 1.0f / 30.0f;
// Ray casts reach at most this far, in units: Bullet needs a finite end point.
constexpr float MAX_RAY_LENGTH = 1.0e5f;

// A scene object's world matrix split into translation, rotation and (positive) scale.
struct Placement {
    glm::vec3 Translation{0.0f};
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 Scale{1.0f};
};

// The length of each basis column is the scale on that axis, and dividing by it leaves the
// rotation: a column (0, 2, 0) gives scale 2 and direction (0, 1, 0). Lengths carry no sign, so
// mirroring is not kept in Scale.
Placement Split(const glm::mat4& world) {
    Placement placement;
    placement.Translation = glm::vec3(world[3]);
    glm::mat3 basis(world);
    for (int axis = 0; axis < 3; ++axis) {
        const float length = glm::length(basis[axis]);
        placement.Scale[axis] = length;
        // A column of almost no length stays as it is, since dividing by it would give infinities
        // or NaN.
        if (length > 1e-12f) {
            basis[axis] /= length;
        }
    }
    placement.Rotation = glm::normalize(glm::quat_cast(basis));
    return placement;
}

bool IsFinite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// One registered collider and the Bullet body standing for it.
struct SceneEntry {
    SceneCollider* Collider = nullptr;
    SceneRigidBody* Body = nullptr; // null: a static collider
    std::unique_ptr<btCollisionShape> Shape;
    // Declared after Shape and so destroyed before it: the Bullet body holds a plain pointer to
    // the shape.
    std::unique_ptr<btRigidBody> Object;
    glm::mat4 World{1.0f}; // the object's world matrix as last taken up or written
    glm::vec3 Scale{1.0f};
};

// Members are destroyed in reverse order, so the world is declared after the configuration,
// dispatcher, broadphase and solver it points to, and the entries, whose bodies it refers to, have
// to leave it first.
struct PhysicsScene::State {
    std::unique_ptr<btDefaultCollisionConfiguration> Configuration;
    std::unique_ptr<btCollisionDispatcher> Dispatcher;
    std::unique_ptr<btDbvtBroadphase> Broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> Solver;
    std::unique_ptr<btDiscreteDynamicsWorld> Dynamics;
    glm::vec3 Gravity{0.0f};
    std::vector<detail::ConvexMeshData> Meshes;
    // Held by pointer so that an entry keeps its address when the vector grows or shrinks; each
    // body's user pointer refers to its entry.
    std::vector<std::unique_ptr<SceneEntry>> Entries;
    std::vector<SceneCollider*> Colliders; // every collider made for this scene
    std::vector<SceneRigidBody*> Bodies;   // every rigid body made for this scene

    SceneEntry* Find(const SceneCollider& collider) {
        for (const auto& entry : Entries) {
            if (entry->Collider == &collider) {
                return entry.get();
            }
        }
        return nullptr;
    }

    // Gives the first entry that uses the body, or null when none does. An object with several
    // colliders has one entry for each, all naming the same body.
    SceneEntry* Find(const SceneRigidBody& body) {
        for (const auto& entry : Entries) {
            if (entry->Body == &body) {
                return entry.get();
            }
        }
        return nullptr;
    }

    // The shape's scale for an object's scale: spheres stay round, by their largest axis.
    static glm::vec3 ShapeScale(const Collider& shape, glm::vec3 scale) {
        if (shape.Shape == ColliderShape::Sphere) {
            return glm::vec3(std::max({scale.x, scale.y, scale.z}));
        }
        return scale;
    }

    // Bullet's body sits at the collider's centre, not at the object's origin. With Center (0, 1,
    // 0), scale 2 and no rotation it lies 2 units above the origin; WriteBack takes the same
    // offset off again.
    btTransform BodyTransform(const SceneEntry& entry, const Placement& placement) const {
        const glm::vec3 centre =
            placement.Translation + placement.Rotation * (entry.Collider->Center * placement.Scale);
        return btTransform(ToBullet(placement.Rotation), ToBullet(centre));
    }

    void MakeShape(SceneEntry& entry, glm::vec3 scale) {
        const Collider& shape = entry.Collider->GetShape();
        const glm::vec3 shapeScale = ShapeScale(shape, scale);
        const detail::ColliderSizes sizes = detail::MeasureCollider(shape, Meshes);
        const float smallest = std::min({shapeScale.x, shapeScale.y, shapeScale.z});
        // The margin is a tenth of the scaled inner radius, capped at 0.04: an inner radius of 0.1
        // at scale 1 gives 0.01, while 0.5 would give 0.05 and is cut to 0.04.
        const float margin = std::min(0.04f, 0.1f * sizes.InnerRadius * smallest);
        entry.Shape = detail::CreateShape(shape, Meshes, shapeScale, margin);
        // Keeps the object's own scale, not the rounded one used for spheres, because Place
        // compares it with a fresh split and WriteBack scales the centre by it.
        entry.Scale = scale;
    }

    // Puts the body where the given world matrix says, rebuilding its shape if the scale changed.
    // The matrix is recorded first, so the next Sync finds nothing to do.
    void Place(SceneEntry& entry, const glm::mat4& world) {
        entry.World = world;
        const Placement placement = Split(world);
        btRigidBody& object = *entry.Object;
        if (placement.Scale != entry.Scale) {
            // A new size is a new shape, and a body's shape is fixed while it is in the world.
            Dynamics->removeRigidBody(&object);
            // Frees the old shape while the body still points to it, so the new one must be set
            // before the body goes back into the world.
            MakeShape(entry, placement.Scale);
            object.setCollisionShape(entry.Shape.get());
            AddToWorld(entry);
        }
        const btTransform transform = BodyTransform(entry, placement);
        object.setWorldTransform(transform);
        // A kinematic body keeps its old interpolation pose, from which Bullet works out its
        // velocity in the next step. For the others both poses must agree, so that the jump does
        // not count as motion.
        if (entry.Body == nullptr || !object.isKinematicObject()) {
            object.setInterpolationWorldTransform(transform);
        }
        object.activate(true);
        // Ray casts find bodies by their broadphase bounds, so these are brought up to date now
        // and not left to the next step.
        Dynamics->updateSingleAabb(&object);
    }

    void AddToWorld(SceneEntry& entry) {
        btRigidBody& object = *entry.Object;
        // Adding a body can overwrite its gravity with the world's, so the body's own gravity is
        // set afterwards. Place also comes through here after a change of size, so these settings
        // have to be made again each time.
        Dynamics->addRigidBody(&object);
        if (entry.Body != nullptr) {
            // Bodies with a rigid body component never fall asleep; static colliders are left to
            // Bullet's own handling.
            object.forceActivationState(DISABLE_DEACTIVATION);
            const bool gravity = entry.Body->UseGravity && !object.isKinematicObject();
            object.setGravity(gravity ? ToBullet(Gravity) : btVector3(0.0f, 0.0f, 0.0f));
        }
    }

    // Takes up where the scene objects are now (a system or a script may have moved them).
    void Sync() {
        for (const auto& entry : Entries) {
            const glm::mat4 world =
                RequireTransform(entry->Collider->GetSceneObject()).GetWorldMatrix();
            // The comparison is exact, which works because the stored matrix is always one read
            // from the transform itself.
            if (world != entry->World) {
                Place(*entry, world);
            }
        }
    }

    // Carries out MovePosition and MoveRotation: a kinematic body moves there through the step
    // (which makes the move a velocity); a dynamic one is put there.
    void ApplyMoves() {
        for (const auto& entry : Entries) {
            SceneRigidBody* body = entry->Body;
            if (body == nullptr || (!body->_targetPosition && !body->_targetRotation)) {
                continue;
            }
            SceneTransform& transform = RequireTransform(entry->Collider->GetSceneObject());
            if (body->_targetPosition) {
                transform.SetPosition(*body->_targetPosition);
            }
            if (body->_targetRotation) {
                transform.SetRotation(glm::normalize(*body->_targetRotation));
            }
            // Clearing the targets makes each request count once; without it the body would be put
            // back there at every step.
            body->_targetPosition.reset();
            body->_targetRotation.reset();
            // Recorded so that the next Sync does not take this move for one made from outside.
            entry->World = transform.GetWorldMatrix();
            const btTransform moved = BodyTransform(*entry, Split(entry->World));
            btRigidBody& object = *entry->Object;
            object.setWorldTransform(moved);
            // For a kinematic body the gap between the two poses becomes its velocity: 0.1 units
            // in a step of 0.02 seconds is 5 units per second, which pushes what it touches.
            if (!object.isKinematicObject()) {
                object.setInterpolationWorldTransform(moved);
                object.activate(true);
            }
        }
    }

    // Copies the poses of dynamic bodies to their scene objects. Static and kinematic ones are
    // skipped, since there the scene object leads and Bullet follows.
    void WriteBack() {
        for (const auto& entry : Entries) {
            if (entry->Body == nullptr || entry->Object->isStaticOrKinematicObject()) {
                continue;
            }
            const btTransform& transform = entry->Object->getWorldTransform();
            const glm::quat rotation = ToGlm(transform.getRotation());
            const glm::vec3 centre = ToGlm(transform.getOrigin());
            // A pose that has become infinite or NaN is not passed on; the object stays where it
            // last was.
            if (!IsFinite(centre)) {
                continue;
            }
            SceneTransform& scene = RequireTransform(entry->Collider->GetSceneObject());
            scene.SetRotation(rotation);
            scene.SetPosition(centre - rotation * (entry->Collider->Center * entry->Scale));
            // Read back from the transform, not composed from the pose: a rounding difference
            // would make the next Sync place the body again.
            entry->World = scene.GetWorldMatrix();
        }
    }
};

// Keeps the closest hit on the requested layers.
class LayerRayCallback final : public btCollisionWorld::ClosestRayResultCallback {
public:
    LayerRayCallback(const btVector3& from, const btVector3& to, uint32_t layers,
                     TriggerHits triggers)
        : ClosestRayResultCallback(from, to)
        , _layers(layers)
        , _triggers(triggers) {}

    // Bullet asks this before testing a body's shape, so a rejected body cannot hide one behind
    // it. It replaces Bullet's own filter groups with the layer mask and the trigger choice.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const auto* entry = static_cast<const SceneEntry*>(object->getUserPointer());
        if (entry == nullptr) {
            return false;
        }
        // Clamping keeps the shift within 32 bits: layer 40 counts as 31 and layer -1 as 0.
        const int layer = std::clamp(entry->Collider->Layer, 0, 31);
        if ((_layers & (1u << layer)) == 0) {
            return false;
        }
        return _triggers == TriggerHits::Hit || !entry->Collider->GetShape().IsTrigger();
    }

private:
    uint32_t _layers;
    TriggerHits _triggers;
};

PhysicsScene::PhysicsScene(glm::vec3 gravity)
    : _state(std::make_unique<State>()) {
    // The state holds no Bullet objects yet, so the allocator is in place before the first of them
    // is made.
    detail::SetUpBullet();
    State& state = *_state;
    state.Gravity = gravity;
    state.Configuration = std::make_unique<btDefaultCollisionConfiguration>();
    state.Dispatcher = std::make_unique<btCollisionDispatcher>(state.Configuration.get());
    state.Broadphase = std::make_unique<btDbvtBroadphase>();
    state.Solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    state.Dynamics =
        std::make_unique<btDiscreteDynamicsWorld>(state.Dispatcher.get(), state.Broadphase.get(),
                                                  state.Solver.get(), state.Configuration.get());
    state.Dynamics->setGravity(ToBullet(gravity));
    // A step then refreshes the bounds of active bodies only, so moving a resting one needs an
    // explicit update, as Place does.
    state.Dynamics->setForceUpdateAllAabbs(false);
}

PhysicsScene::~PhysicsScene() {
    State& state = *_state;
    // Bodies leave the world before their entries are freed. Colliders and rigid bodies still
    // tracked must be alive here, as their links to the scene are cleared so that they do not
    // point to it afterwards.
    for (const auto& entry : state.Entries) {
        state.Dynamics->removeRigidBody(entry->Object.get());
        entry->Collider->_registered = false;
    }
    state.Entries.clear();
    for (SceneCollider* collider : state.Colliders) {
        collider->_scene = nullptr;
    }
    for (SceneRigidBody* body : state.Bodies) {
        body->_scene = nullptr;
    }
    state.Dynamics.reset();
}

Result<ConvexMeshHandle> PhysicsScene::CreateConvexMesh(std::span<const glm::vec3> points) {
    if (std::string problem = detail::FindHullProblem(points); !problem.empty()) {
        return Error("Physics: convex mesh refused: {}", problem);
    }
    // The points are copied, and the handle is their index: the first mesh gets 0. Meshes are only
    // ever appended, so handles stay valid as long as the scene.
    _state->Meshes.push_back({std::vector<glm::vec3>(points.begin(), points.end())});
    return ConvexMeshHandle{static_cast<int32_t>(_state->Meshes.size() - 1)};
}

void PhysicsScene::Track(SceneCollider& collider) {
    _state->Colliders.push_back(&collider);
}

// Only forgets the pointer; a registered collider also needs RemoveCollider before it dies,
// because its entry points to it.
void PhysicsScene::Untrack(SceneCollider& collider) {
    std::erase(_state->Colliders, &collider);
}

void PhysicsScene::Track(SceneRigidBody& body) {
    _state->Bodies.push_back(&body);
}

void PhysicsScene::Untrack(SceneRigidBody& body) {
    std::erase(_state->Bodies, &body);
    // A collider whose body goes first becomes a static collider.
    std::vector<SceneCollider*> orphans;
    // Collected first, because removing and adding colliders changes the entries being walked.
    // AddCollider looks the body up again, so the body must by now be inactive or detached to be
    // left out.
    for (const auto& entry : _state->Entries) {
        if (entry->Body == &body) {
            orphans.push_back(entry->Collider);
        }
    }
    for (SceneCollider* collider : orphans) {
        RemoveCollider(*collider);
        AddCollider(*collider);
    }
}

// Makes the entry and its Bullet body from the object's current components. A collider already
// registered is left alone; a refused one stays unregistered, so a later call tries again.
void PhysicsScene::AddCollider(SceneCollider& collider) {
    State& state = *_state;
    if (collider._registered) {
        return;
    }
    SceneObject& owner = collider.GetSceneObject();
    if (std::string problem = detail::FindColliderProblem(collider.GetShape(), state.Meshes);
        !problem.empty()) {
        LogError("Physics", "scene object '{}': its collider is left out of the scene physics: {}",
                 owner.Name, problem);
        return;
    }
    auto entry = std::make_unique<SceneEntry>();
    entry->Collider = &collider;
    SceneRigidBody* body = owner.GetComponent<SceneRigidBody>();
    if (body != nullptr && body->IsActiveAndEnabled()) {
        entry->Body = body;
    }
    const glm::mat4 world = RequireTransform(owner).GetWorldMatrix();
    const Placement placement = Split(world);
    state.MakeShape(*entry, placement.Scale);
    bool kinematic = entry->Body != nullptr && entry->Body->IsKinematic;
    // Zero mass is how Bullet marks a body that forces do not move; static and kinematic colliders
    // keep it.
    float mass = 0.0f;
    if (entry->Body != nullptr && !kinematic) {
        mass = entry->Body->Mass;
        if (!std::isfinite(mass) || mass <= 0.0f) {
            LogError("Physics",
                     "scene object '{}': a rigid body needs a positive, finite Mass, got {}; it "
                     "is moved as a kinematic body instead",
                     owner.Name, mass);
            mass = 0.0f;
            kinematic = true;
        }
    }
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if (mass > 0.0f) {
        entry->Shape->calculateLocalInertia(mass, inertia);
    }
    // No motion state is given, so poses pass only through the body's world transform, which Place
    // sets and WriteBack reads.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, entry->Shape.get(), inertia);
    info.m_startWorldTransform = state.BodyTransform(*entry, placement);
    info.m_friction = collider.GetShape().Friction;
    info.m_restitution = collider.GetShape().Restitution;
    entry->Object = std::make_unique<btRigidBody>(info);
    btRigidBody& object = *entry->Object;
    object.setUserPointer(entry.get());
    int flags = object.getCollisionFlags();
    if (collider.GetShape().IsTrigger()) {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    }
    if (kinematic) {
        // Bullet marks a body of zero mass as static, so that flag is taken off for a kinematic
        // one.
        flags =
            (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
    }
    // Set before the body is added, because Bullet chooses its default collision groups from these
    // flags at that moment.
    object.setCollisionFlags(flags);
    if (entry->Body != nullptr && !kinematic && !entry->Body->UseGravity) {
        object.setFlags(object.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    }
    entry->World = world;
    state.AddToWorld(*entry);
    state.Entries.push_back(std::move(entry));
    collider._registered = true;
}

void PhysicsScene::RemoveCollider(SceneCollider& collider) {
    State& state = *_state;
    const auto found =
        std::find_if(state.Entries.begin(), state.Entries.end(),
                     [&](const auto& entry) { return entry->Collider == &collider; });
    if (found == state.Entries.end()) {
        collider._registered = false;
        return;
    }
    state.Dynamics->removeRigidBody((*found)->Object.get());
    state.Entries.erase(found);
    collider._registered = false;
}

// Rebuilds the object's registered colliders so that changed settings such as shape, mass or
// IsKinematic take effect. The new Bullet bodies start at rest, so velocities are lost.
void PhysicsScene::RefreshObject(SceneObject& object) {
    for (const auto& component : object.GetComponents()) {
        auto* collider = dynamic_cast<SceneCollider*>(component.get());
        if (collider != nullptr && collider->_registered) {
            RemoveCollider(*collider);
            AddCollider(*collider);
        }
    }
}

std::optional<RaycastHit> PhysicsScene::RayCast(const Ray& ray, float maxDistance, uint32_t layers,
                                                TriggerHits triggers) {
    State& state = *_state;
    const float length = glm::length(ray.Direction);
    // Written as a negated comparison so that a NaN distance is refused too, along with zero and
    // negative ones.
    if (!std::isfinite(length) || length < 1e-6f || !IsFinite(ray.Origin)
        || !(maxDistance > 0.0f)) {
        return std::nullopt;
    }
    // Makes the ray see transforms changed since the last step; moves still queued on rigid bodies
    // are not applied until Step.
    state.Sync();
    const float reach = std::min(maxDistance, MAX_RAY_LENGTH);
    const glm::vec3 end = ray.Origin + ray.Direction / length * reach;
    LayerRayCallback callback(ToBullet(ray.Origin), ToBullet(end), layers, triggers);
    state.Dynamics->rayTest(ToBullet(ray.Origin), ToBullet(end), callback);
    if (!callback.hasHit()) {
        return std::nullopt;
    }
    const auto* entry =
        static_cast<const SceneEntry*>(callback.m_collisionObject->getUserPointer());
    RaycastHit hit;
    hit.Point = ToGlm(callback.m_hitPointWorld);
    hit.Normal = glm::normalize(ToGlm(callback.m_hitNormalWorld));
    // The fraction runs along the cast segment, so 0.25 of a reach of 10 is 2.5 units, whatever
    // the length of the given direction.
    hit.Distance = callback.m_closestHitFraction * reach;
    hit.Collider = Ref<SceneCollider>(entry->Collider);
    return hit;
}

void PhysicsScene::Step(float dt) {
    State& state = *_state;
    state.Sync();
    // After Sync, so that a queued move overrides a transform written from outside.
    state.ApplyMoves();
    const float step = std::min(dt, MAX_STEP);
    // A zero, negative or NaN time ends here, with transforms and queued moves already taken up
    // but nothing simulated.
    if (!(step > 0.0f)) {
        return;
    }
    // With zero substeps Bullet advances once by exactly this time and carries nothing over: a dt
    // of 0.1 is simulated as 1/30.
    state.Dynamics->stepSimulation(step, 0);
    state.WriteBack();
}

int PhysicsScene::GetColliderCount() const {
    return static_cast<int>(_state->Entries.size());
}

glm::vec3 PhysicsScene::GetLinearVelocity(const SceneRigidBody& body) const {
    const SceneEntry* entry = _state->Find(body);
    return entry != nullptr ? ToGlm(entry->Object->getLinearVelocity()) : glm::vec3(0.0f);
}

// Ignored for a body without a registered collider and for a velocity that is not finite, which
// would spread into the pose. A kinematic body's velocity is worked out anew from its movement in
// each step.
void PhysicsScene::SetLinearVelocity(const SceneRigidBody& body, glm::vec3 velocity) {
    SceneEntry* entry = _state->Find(body);
    if (entry == nullptr || !IsFinite(velocity)) {
        return;
    }
    entry->Object->setLinearVelocity(ToBullet(velocity));
    entry->Object->activate(true);
}

} // namespace engine
