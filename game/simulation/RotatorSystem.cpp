#include "game/simulation/RotatorSystem.h"

#include "engine/core/FrameDemand.h"
#include "engine/transforms/Rotation.h"
#include "game/simulation/Rotator.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace game {

namespace {

// The work of one chunk: every spinner in it turns by its own speed.
struct RotatorJob {
    float DeltaTime = 0.0f;

    void operator()(engine::Rotation& rotation, const Rotator& rotator) const {
        const float angle = (rotator.speed * DeltaTime) * RotatorSystem::DEG_TO_RAD;
        const glm::quat turn(std::cos(angle / 2.0f), 0.0f, std::sin(angle / 2.0f), 0.0f);
        const glm::quat q = rotation.Value / glm::length(rotation.Value);
        rotation.Value = q * turn; // on the right: about the entity's own y axis
    }
};

} // namespace

void RotatorSystem::OnCreate(engine::SystemContext& context) {
    _spinners = context.Select<engine::Rotation, const Rotator>();
    context.RequireForUpdate(_spinners);
}

void RotatorSystem::OnUpdate(engine::SystemContext& context) {
    engine::FrameDemand::RequestNextFrame(); // spinners never stop
    const RotatorJob job{context.DeltaTime()};
    context.SetDependency(_spinners.ScheduleParallel(
        [job](engine::Rotation& rotation, const Rotator& rotator) { job(rotation, rotator); },
        context.Dependency()));
}

} // namespace game
