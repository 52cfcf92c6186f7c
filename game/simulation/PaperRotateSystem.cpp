#include "game/simulation/PaperRotateSystem.h"

#include "engine/core/FrameDemand.h"
#include "engine/transforms/Parent.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/WorldMatrix.h"
#include "game/simulation/SimulationTags.h"
#include "game/state/DataInstance.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

// The turn about the world x axis; sine and cosine in double precision, stored as floats.
glm::mat4 RotX(float radians) {
    const auto c = static_cast<float>(std::cos(static_cast<double>(radians)));
    const auto s = static_cast<float>(std::sin(static_cast<double>(radians)));
    glm::mat4 m(1.0f);
    m[1] = glm::vec4(0.0f, c, s, 0.0f);
    m[2] = glm::vec4(0.0f, -s, c, 0.0f);
    return m;
}

} // namespace

void PaperRotateSystem::OnCreate(engine::SystemContext& context) {
    _papers = context.Select<engine::WorldMatrix, engine::Position, engine::Rotation>()
                  .With<const PaperRotateTag>()
                  .Without<engine::Parent>();
    context.RequireForUpdate(_papers);
}

void PaperRotateSystem::OnUpdate(engine::SystemContext& context) {
    DataInstance& data = *SingletonComponent<DataInstance>::Instance();
    const float dt = context.DeltaTime();
    const float direction = data.End() ? 1.0f : -1.0f;
    const float before = data.EndInterp;
    data.EndInterp = std::clamp(data.EndInterp + dt * direction, 0.0f, 1.0f);
    if (data.EndInterp != before) {
        engine::FrameDemand::RequestNextFrame(); // the paper and the camera are on their way
    }
    Degree = END_DEGREES * data.EndInterp;

    // Undo the angle applied so far and apply the new one: after a stage change (EndInterp back
    // to 0 at once) this returns the paper to its authored pose in a single frame.
    const float a = -PrevDegree * DEG_TO_RAD;
    const float b = Degree * DEG_TO_RAD;
    const glm::mat4 matRotation = RotX(a) * RotX(b);

    const engine::JobHandle job = _papers.Schedule(
        [matRotation](engine::WorldMatrix& world, engine::Position& position,
                      engine::Rotation& rotation) {
            world.Value = matRotation * world.Value;
            position.Value = glm::vec3(world.Value[3]);
            rotation.Value = glm::quat_cast(glm::mat3(world.Value));
        },
        context.Dependency());
    context.SetDependency(job);
    PrevDegree = Degree;
}

engine::Result<void> PaperRotateSystem::SaveState(engine::StateWriter& out) const {
    out.Put(PrevDegree);
    out.Put(Degree);
    return engine::Ok();
}

engine::Result<void> PaperRotateSystem::RestoreState(engine::StateReader& in) {
    in.Get(PrevDegree);
    in.Get(Degree);
    return engine::Ok();
}

} // namespace game
