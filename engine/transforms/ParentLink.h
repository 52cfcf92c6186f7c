#pragma once

#include "engine/ecs/Entity.h"

namespace engine {

class World;

/// Links child to parent so that the child keeps its world pose: its Position and Rotation
/// become its pose in the parent's space (neither may carry scale), and it gets Parent and
/// LocalToParent. From the transform system's next update on it follows the parent. The parent
/// must have a world matrix. Main thread; a structural change.
void AttachKeepingWorldPose(World& world, Entity child, Entity parent);

} // namespace engine
