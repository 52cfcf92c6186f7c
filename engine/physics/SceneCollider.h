#pragma once

#include "engine/physics/Collider.h"
#include "engine/scene/Component.h"

#include <glm/vec3.hpp>

namespace engine {

class PhysicsScene;

/// A collider on a scene object, in the classic scene physics: static unless the object has a
/// SceneRigidBody. It follows its object's transform (SceneTransform), scaled by it, with its
/// centre offset in the object's space. Ray casts see it while it is enabled.
class SceneCollider final : public Component {
public:
    SceneCollider(PhysicsScene& scene, const Collider& shape);
    ~SceneCollider() override;

    /// Shape and surface (the flags' Trigger makes ray casts pass through it by default).
    const Collider& GetShape() const { return _shape; }

    /// Centre of the shape in the object's space, before scale.
    glm::vec3 Center{0.0f};

    /// Layer for ray casts, 0 to 31 (IGNORE_RAYCAST_LAYER hides it from default casts).
    int Layer = 0;

    PhysicsScene* GetPhysicsScene() const { return _scene; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsScene;

    PhysicsScene* _scene;
    Collider _shape;
    bool _registered = false;
};

} // namespace engine
