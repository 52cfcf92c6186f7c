/*
 * Converts a child's world pose into its new parent's space and writes the components that the
 * transform system then follows.
 */
#include "engine/transforms/ParentLink.h"

#include "engine/core/Assert.h"
#include "engine/ecs/World.h"
#include "engine/transforms/LocalToParent.h"
#include "engine/transforms/Parent.h"
#include "engine/transforms/Pose.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/WorldMatrix.h"

#include <glm/matrix.hpp>

namespace engine {

void AttachKeepingWorldPose(World& world, Entity child, Entity parent) {
    const WorldMatrix* parentWorld = world.TryGet<const WorldMatrix>(parent);
    Expect(parentWorld != nullptr, "a parent needs a world matrix");
    Expect(world.Exists(child) && child != parent, "attaching a stale entity or to itself");
    glm::mat4 childWorld(1.0f);
    // The child's current world matrix wins over its Position and Rotation, which may be relative
    // to an earlier parent. Without one, the two are taken as a world pose, with missing parts at
    // their defaults.
    if (const WorldMatrix* current = world.TryGet<const WorldMatrix>(child)) {
        childWorld = current->Value;
    } else {
        const Position* position = world.TryGet<const Position>(child);
        const Rotation* rotation = world.TryGet<const Rotation>(child);
        childWorld = ComposePose(position != nullptr ? position->Value : glm::vec3(0.0f),
                                 rotation != nullptr ? rotation->Value : Rotation{}.Value);
    }
    // With the parent at x = 10 and the child at x = 12, the local x is 2. The component pointers
    // are last read here, before AddComponent can move the rows they point into.
    const glm::mat4 local = glm::inverse(parentWorld->Value) * childWorld;
    const Pose pose = DecomposePose(local);
    world.AddComponent(child, Parent{parent});
    world.AddComponent(child, LocalToParent{local});
    world.AddComponent(child, Position{pose.Translation});
    world.AddComponent(child, Rotation{pose.Rotation});
    if (!world.Has<WorldMatrix>(child)) {
        world.AddComponent(child, WorldMatrix{childWorld});
    }
}

} // namespace engine
