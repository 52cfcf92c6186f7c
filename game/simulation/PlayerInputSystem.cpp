/*
 * Turns the store's drag values into bounded player movement: OnUpdate reads drag, frame time and
 * stage size, then schedules one job that moves and clamps each player. The job works on copies of
 * those values, so it never reads the store itself.
 */
#include "game/simulation/PlayerInputSystem.h"

#include "engine/transforms/Position.h"
#include "game/simulation/SimulationTags.h"
#include "game/state/DataInstance.h"

#include <glm/vec2.hpp>

namespace game {

namespace {

// Raised to the lower bound first (a NaN becomes it), then lowered to the upper bound.
float ClampToBounds(float value, float lower, float upper) {
    // The negated test is what catches NaN: value < lower would be false for it and let it
    // through.
    if (!(value >= lower)) {
        value = lower;
    }
    if (value > upper) {
        value = upper;
    }
    return value;
}

} // namespace

void PlayerInputSystem::OnCreate(engine::SystemContext& context) {
    _players = context.Select<const PlayerTag, engine::Position>();
    context.RequireForUpdate(_players);
}

void PlayerInputSystem::OnUpdate(engine::SystemContext& context) {
    const DataInstance& data = *SingletonComponent<DataInstance>::Instance();
    const float dx = data.MoveX;
    const float dy = data.MoveY;
    const float deltaTime = context.DeltaTime();
    const float speed = SPEED;
    // Negated as integers, converted, then halved: cells serve directly as world units here.
    const glm::vec2 min(static_cast<float>(-data.Data().Width) * 0.5f,
                        static_cast<float>(-data.Data().Height) * 0.5f);
    const glm::vec2 max(static_cast<float>(data.Data().Width) * 0.5f,
                        static_cast<float>(data.Data().Height) * 0.5f);
    const engine::JobHandle job = _players.Schedule(
        [dx, dy, deltaTime, speed, min, max](engine::Position& position) {
            // With dx = 3 and deltaTime = 0.02, x grows by 0.12. Drag's dy drives z, so the y
            // parts of min and max bound z.
            const float x = position.Value.x + (dx * deltaTime) * speed;
            const float z = position.Value.z + (deltaTime * dy) * speed;
            position.Value.x = ClampToBounds(x, min.x, max.x);
            position.Value.z = ClampToBounds(z, min.y, max.y);
        },
        context.Dependency());
    context.SetDependency(job);
}

} // namespace game
