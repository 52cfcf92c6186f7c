/*
 * Moves chasers in two chained jobs. The first copies each target's position into the chaser's own
 * ChaserData, and the second moves the chaser using only that copy.
 */
#include "game/simulation/ChaserSystem.h"

#include "engine/core/FrameDemand.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/transforms/Position.h"
#include "game/simulation/ChaserData.h"
#include "game/simulation/SimulationTags.h"

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

namespace game {

void ChaserSystem::OnCreate(engine::SystemContext& context) {
    // Position is not required here: the first job writes ChaserData alone and reads positions
    // through the lookup.
    _targets = context.Select<const ChaserTag, ChaserData>();
    _chasers = context.Select<const ChaserTag, engine::Position, const ChaserData>();
    context.RequireForUpdate(_chasers);
}

void ChaserSystem::OnUpdate(engine::SystemContext& context) {
    engine::FrameDemand::RequestNextFrame(); // chasers close in on their targets
    const float deltaTime = context.DeltaTime();
    const float speed = SPEED;
    const engine::ComponentLookup<const engine::Position> positions =
        context.GetLookup<const engine::Position>();
    // Every target is read before any chaser moves: a chaser chasing a chaser uses its position
    // from before this update.
    const engine::JobHandle copyTargets = _targets.Schedule(
        [positions](ChaserData& chaser) {
            // Null when the target has no Position to read; the chaser then keeps heading for the
            // last point copied.
            if (const engine::Position* target = positions.TryGet(chaser.targetEntity)) {
                chaser.targetTranslation = target->Value;
            }
        },
        context.Dependency());
    // The move job must wait for the copy: it reads the targetTranslation written there and writes
    // the Position read there.
    context.SetDependency(copyTargets);
    const engine::JobHandle move = _chasers.Schedule(
        [deltaTime, speed](engine::Position& position, const ChaserData& chaser) {
            const glm::vec2 v(chaser.targetTranslation.x - position.Value.x,
                              chaser.targetTranslation.z - position.Value.z);
            const float m = glm::length(v);
            // Dividing by a zero length would give NaN and spoil the position for good, so a
            // chaser on its target gets no direction.
            const glm::vec2 n = m > MIN_DISTANCE ? v / m : glm::vec2(0.0f);
            // m * n is the gap itself, so the step is a share of it: a gap of 10 with deltaTime
            // 0.02 and SPEED 3 moves 0.6.
            position.Value.x += ((m * n.x) * deltaTime) * speed;
            position.Value.z += ((m * n.y) * deltaTime) * speed;
        },
        context.Dependency());
    context.SetDependency(move);
}

} // namespace game
