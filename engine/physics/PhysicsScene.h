#pragma once

#include "engine/core/Ray.h"
#include "engine/core/Result.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Object.h"

#include <glm/vec3.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace engine {

class SceneCollider;
class SceneObject;
class SceneRigidBody;

/// Layer of colliders that ray casts with the default layers pass through.
inline constexpr int IGNORE_RAYCAST_LAYER = 2;

/// Every layer but the one ray casts ignore by default.
inline constexpr uint32_t DEFAULT_RAYCAST_LAYERS = ~(1u << IGNORE_RAYCAST_LAYER);

/// Whether a ray cast stops at trigger colliders.
enum class TriggerHits : uint8_t {
    Ignore,
    Hit,
};

/// Where a ray first met a collider.
struct RaycastHit {
    glm::vec3 Point{0.0f};  // world space
    glm::vec3 Normal{0.0f}; // of the surface hit, world space, unit length
    float Distance = 0.0f;  // from the ray's origin, units
    Ref<SceneCollider> Collider;
};

/// The classic scene physics: colliders and rigid bodies on scene objects (outside the entity
/// world), in a Bullet world of their own, with ray casts. Colliders follow their scene objects'
/// transforms (scale included); rigid bodies write their pose back after each step; kinematic
/// bodies are moved by MovePosition and MoveRotation, carried out by the next step.
///
/// Main thread only. The scene components register themselves while they are enabled; the
/// PhysicsScene must outlive them or be destroyed first (it then lets them go).
class PhysicsScene {
public:
    explicit PhysicsScene(glm::vec3 gravity = {0.0f, -9.81f, 0.0f});
    ~PhysicsScene();
    PhysicsScene(const PhysicsScene&) = delete;
    PhysicsScene& operator=(const PhysicsScene&) = delete;

    /// Registers a convex hull for ConvexMesh colliders of this scene (as PhysicsWorld's).
    Result<ConvexMeshHandle> CreateConvexMesh(std::span<const glm::vec3> points);

    /// The first collider the ray meets within maxDistance of its origin, on one of the layers,
    /// after taking up where the scene objects are now. No hit for a ray without a direction.
    std::optional<RaycastHit> RayCast(const Ray& ray, float maxDistance = INFINITY,
                                      uint32_t layers = DEFAULT_RAYCAST_LAYERS,
                                      TriggerHits triggers = TriggerHits::Ignore);

    /// Advances the rigid bodies by dt seconds (at most 1/30 s; nothing for dt <= 0).
    void Step(float dt);

    /// How many colliders are in the scene's world (tests).
    int GetColliderCount() const;

    // For the scene components.

    /// Components made for this scene say so, so that a scene that goes first lets them go.
    void Track(SceneCollider& collider);
    void Untrack(SceneCollider& collider);
    void Track(SceneRigidBody& body);
    void Untrack(SceneRigidBody& body);

    void AddCollider(SceneCollider& collider);
    void RemoveCollider(SceneCollider& collider);

    /// Remakes the colliders of object after its rigid body came or went.
    void RefreshObject(SceneObject& object);

    glm::vec3 GetLinearVelocity(const SceneRigidBody& body) const;
    void SetLinearVelocity(const SceneRigidBody& body, glm::vec3 velocity);

    struct State;

private:
    std::unique_ptr<State> _state;
};

} // namespace engine
