#pragma once

#include "engine/ecs/Selection.h"
#include "engine/ecs/System.h"
#include "game/state/BoardUnits.h"
#include "game/state/DataAsset.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace game {

/// How much of a stage's picture is done: the share of its glued cells that a stuck grain lies
/// over, from 0 to 1 (a stage with no glue counts as done). A grain lies over the cells whose
/// centres fall within its footprint, a square of twice halfExtent a side around its place in the
/// paper's space (grains sit on the paper's face, so only local x and z count).
float MeasureCoverage(const DataAsset& stage, std::span<const glm::vec3> stuck, float halfExtent);

/// Keeps the store's Coverage up to date: measured again whenever the stuck grains or the stage
/// change (a stroke stuck, an undo, a new stage), so a settled picture costs nothing.
///
/// Reads: Position (in the paper's space) of stuck grains (SunaTag with Parent); the store's
/// stage. Writes: the store's Coverage. Records: nothing.
class CoverageSystem final : public engine::System {
public:
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "CoverageSystem";

    CoverageSystem();

    float GrainHalfExtent = GRAIN_HALF_EXTENT; // a grain's footprint, world units

protected:
    void OnCreate(engine::SystemContext& context) override;
    void OnUpdate(engine::SystemContext& context) override;

private:
    engine::Selection _stuck;
    uint32_t _measuredAt = 0; // the change version up to which it was measured
    const DataAsset* _stage = nullptr;
    int64_t _glued = 0;             // the stage's glued cells
    std::vector<glm::vec3> _points; // scratch
    std::vector<uint8_t> _covered;  // scratch, a flag a cell
};

} // namespace game
