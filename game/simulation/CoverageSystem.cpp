#include "game/simulation/CoverageSystem.h"

#include "engine/ecs/ChunkView.h"
#include "engine/ecs/CommandBufferSystem.h"
#include "engine/transforms/Parent.h"
#include "engine/transforms/Position.h"
#include "game/simulation/SimulationTags.h"
#include "game/state/BoardUnits.h"
#include "game/state/DataInstance.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

int64_t CountGlued(const DataAsset& stage) {
    return static_cast<int64_t>(std::count_if(stage.Data.begin(), stage.Data.end(),
                                              [](uint8_t cell) { return cell != 0; }));
}

// covered is scratch, one flag a cell, kept by the caller from one measure to the next.
float Measure(const DataAsset& stage, int64_t glued, std::span<const glm::vec3> stuck,
              float halfExtent, std::vector<uint8_t>& covered) {
    if (glued == 0) {
        return 1.0f;
    }
    const int width = stage.Width;
    const int height = stage.Height;
    covered.assign(stage.Data.size(), 0);
    int64_t count = 0;
    const float half = halfExtent * CELLS_PER_UNIT;
    for (const glm::vec3& point : stuck) {
        // Cell c's centre is at c + 0.5 cells: the cells with a centre in [p - half, p + half].
        const float x = point.x * CELLS_PER_UNIT;
        const float z = point.z * CELLS_PER_UNIT;
        const int x0 = std::max(0, static_cast<int>(std::ceil(x - half - 0.5f)));
        const int x1 = std::min(width - 1, static_cast<int>(std::floor(x + half - 0.5f)));
        const int z0 = std::max(0, static_cast<int>(std::ceil(z - half - 0.5f)));
        const int z1 = std::min(height - 1, static_cast<int>(std::floor(z + half - 0.5f)));
        for (int cz = z0; cz <= z1; ++cz) {
            for (int cx = x0; cx <= x1; ++cx) {
                const size_t cell = static_cast<size_t>(cx) + static_cast<size_t>(cz) * width;
                if (stage.Data[cell] != 0 && covered[cell] == 0) {
                    covered[cell] = 1;
                    ++count;
                }
            }
        }
    }
    return static_cast<float>(static_cast<double>(count) / static_cast<double>(glued));
}

} // namespace

float MeasureCoverage(const DataAsset& stage, std::span<const glm::vec3> stuck, float halfExtent) {
    std::vector<uint8_t> covered;
    return Measure(stage, CountGlued(stage), stuck, halfExtent, covered);
}

CoverageSystem::CoverageSystem() {
    SetAlwaysUpdate(true); // the figure drops to zero when the last stuck grain goes
    // After the grains of this frame's contacts stuck: the figure is the frame's own.
    SetPhase(engine::SystemPhase::Last);
    UpdateAfter<engine::EndSimulationCommandBufferSystem>();
}

void CoverageSystem::OnCreate(engine::SystemContext& context) {
    _stuck = context.Select<const SunaTag, const engine::Parent, const engine::Position>();
}

void CoverageSystem::OnUpdate(engine::SystemContext& context) {
    DataInstance& data = *SingletonComponent<DataInstance>::Instance();
    const DataAsset& stage = data.Data();
    bool changed = &stage != _stage;
    _stuck.ForEachChunk([&](engine::ChunkView& chunk, int) {
        changed = changed || chunk.DidStructureChange(_measuredAt)
                  || chunk.DidChange<engine::Position>(_measuredAt);
    });
    // A chunk that lost its last grain is gone: the count tells.
    const int count = _stuck.Count();
    changed = changed || count != static_cast<int>(_points.size());
    if (!changed) {
        return;
    }
    context.CompleteDependency();
    if (&stage != _stage) {
        _glued = CountGlued(stage);
        _stage = &stage;
    }
    _points.clear();
    _stuck.ForEach([this](const engine::Position& position) { _points.push_back(position.Value); });
    data.Coverage = Measure(stage, _glued, _points, GrainHalfExtent, _covered);
    _measuredAt = context.GetWorld().GetChangeVersion();
}

} // namespace game
