/*
 * Counts sand grains through a watch on SunaTag and through queries over the attached world.
 * Attach starts the watch, Update turns its waiting events into running totals, and GetCounts
 * joins those totals with a count of the live entities. Made and destroyed are therefore as fresh
 * as the last Update, while alive and stuck are current. GetRows does not use the watch.
 */
#include "app/GrainStats.h"

#include "engine/ecs/Selection.h"
#include "engine/render/RenderMesh.h"
#include "engine/transforms/Parent.h"
#include "engine/transforms/Pose.h"
#include "engine/transforms/WorldMatrix.h"
#include "game/simulation/SimulationTags.h"
#include "game/simulation/SunaSpawner.h"

#include <glm/mat4x4.hpp>

#include <map>

using namespace game;

namespace app {

void GrainStats::Attach(engine::World& world) {
    _world = &world;
    _watch = world.WatchComponent<SunaTag>();
    world.ClearWatchEvents(_watch); // the templates that exist now are not grains
}

void GrainStats::Update() {
    if (_world == nullptr) {
        return;
    }
    for (const engine::ComponentEvent& event : _world->GetWatchEvents(_watch)) {
        // The conditional yields the counter itself, so the increment lands on the member.
        ++(event.Added ? _made : _destroyed);
    }
    // Cleared once counted, or the next Update would count the same events again.
    _world->ClearWatchEvents(_watch);
}

GrainCounts GrainStats::GetCounts() const {
    GrainCounts counts;
    counts.Made = _made;
    counts.Destroyed = _destroyed;
    if (_world != nullptr) {
        counts.Alive = _world->Select<const SunaTag>().Count();
        // A grain is stuck when it has a Parent, so the stuck ones are also among the alive.
        counts.Stuck = _world->Select<const SunaTag, const engine::Parent>().Count();
    }
    return counts;
}

std::vector<GrainRow> GrainStats::GetRows() const {
    std::vector<GrainRow> rows;
    if (_world == nullptr) {
        return rows;
    }
    // A grain's colour is the template whose material it shares.
    std::map<const engine::Material*, int> colourOf;
    _world->Select<const SunaSpawner>().ForEach(
        [&](engine::DynamicBuffer<const SunaSpawner> spawner) {
            for (int i = 0; i < spawner.Size(); ++i) {
                const auto& mesh =
                    _world->GetSharedComponent<engine::RenderMesh>(spawner[i].Template);
                // When two templates share a material, emplace keeps the lower index.
                colourOf.emplace(mesh.Material, i);
            }
        });
    // Stays the identity when no paper exists; Local then equals World.
    glm::mat4 paperToWorld(1.0f);
    _world->Select<const PaperTag, const engine::WorldMatrix>().ForEach(
        [&](const engine::WorldMatrix& paper) { paperToWorld = paper.Value; });
    const glm::mat4 worldToPaper = glm::inverse(paperToWorld);
    _world->Select<const SunaTag, const engine::WorldMatrix, const engine::RenderMesh>().ForEach(
        [&](engine::Entity grain, const engine::WorldMatrix& world,
            const engine::RenderMesh& mesh) {
            GrainRow row;
            row.Entity = static_cast<uint64_t>(grain.Index);
            row.Stuck = _world->Has<engine::Parent>(grain);
            const auto colour = colourOf.find(mesh.Material);
            // -1 marks a grain whose material belongs to no template.
            row.ColorIndex = colour != colourOf.end() ? colour->second : -1;
            row.World = glm::vec3(world.Value[3]);
            row.Rotation = engine::DecomposePose(world.Value).Rotation;
            row.Local = glm::vec3(worldToPaper * world.Value[3]);
            rows.push_back(row);
        });
    return rows;
}

} // namespace app
