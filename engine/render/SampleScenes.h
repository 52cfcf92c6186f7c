#pragma once

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Scene.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

/// Size of the paper in world units (x by z), lying on the board with its top at y = 0.
inline constexpr glm::vec2 SAMPLE_PAPER_SIZE{4.0f, 5.5f};

/// Half the side of a sand grain, world units.
inline constexpr float SAMPLE_GRAIN_HALF_EXTENT = 0.025f;

/// What BuildBoardScene made, for callers that recolour, count or add to it.
struct BoardScene {
    SceneObject* Camera = nullptr;
    SceneObject* Board = nullptr;
    SceneObject* Paper = nullptr;
    std::shared_ptr<Material> PaperMaterial;
    std::shared_ptr<Mesh> GrainMesh;
    std::array<std::shared_ptr<Material>, 4> SandMaterials;
};

/// The board and the paper seen by the game's camera, lit for play: the picture that tests,
/// benchmarks and the render test scene share. Grains are added separately.
BoardScene BuildBoardScene(Scene& scene);

/// Matrices of grains lying in piles on the paper, the same for the same seed.
std::vector<glm::mat4> MakeGrainPiles(int count, uint64_t seed);

/// The four sand colours of the sample piles.
std::array<glm::vec4, 4> SampleSandColors();

/// Adds grain piles to the scene: count grains spread over the four sand materials, each colour
/// one instanced drawer.
void AddGrainPiles(Scene& scene, const BoardScene& board, int count, uint64_t seed);

} // namespace engine
