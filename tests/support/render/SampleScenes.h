#pragma once

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "game/state/BoardUnits.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace testing_support {

/// What BuildBoardScene made, for callers that recolour, count or add to it. The paper is the
/// shipped stages' (game::SHIPPED_PAPER_SIZE) lying on the board with its top at y = 0, and grains
/// are the game's (game::GRAIN_HALF_EXTENT).
struct BoardScene {
    engine::SceneObject* Camera = nullptr;
    engine::SceneObject* Board = nullptr;
    engine::SceneObject* Paper = nullptr;
    std::shared_ptr<engine::Material> PaperMaterial;
    std::shared_ptr<engine::Mesh> GrainMesh;
    std::array<std::shared_ptr<engine::Material>, 4> SandMaterials;
};

/// The board and the paper seen by the game's camera, lit for play: the picture that tests and
/// benchmarks share. Grains are added separately.
BoardScene BuildBoardScene(engine::Scene& scene);

/// Matrices of grains lying in piles on the paper, the same for the same seed.
std::vector<glm::mat4> MakeGrainPiles(int count, uint64_t seed);

/// The four sand colours of the sample piles.
std::array<glm::vec4, 4> SampleSandColors();

} // namespace testing_support
