#pragma once

#include "engine/ecs/Entity.h"
#include "engine/physics/BodyDesc.h"
#include "engine/physics/Velocity.h"

namespace engine {

/// A dynamic body whose pose or velocity the last step changed, as the step left it.
struct MovedBody {
    Entity Owner;
    BodyPose Pose;
    Velocity Speed;
};

} // namespace engine
