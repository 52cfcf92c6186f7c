#pragma once

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Component.h"
#include "engine/scene/Scene.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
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

/// Marks the board point under the primary pointer while it is down: a ray from the main camera
/// through the pointer to the board's plane (y = 0) places a small marker there. It shows that
/// real and scripted pointers reach the scene's per-frame code. Main thread only.
class PointerMarker final : public Component {
public:
    /// The board point marked last (none before the first press, or when the ray misses).
    std::optional<glm::vec3> GetMarkedPoint() const { return _marked; }

protected:
    void OnCreate() override;
    void OnUpdate() override;

private:
    SceneObject* _marker = nullptr;
    std::optional<glm::vec3> _marked;
};

/// Adds a PointerMarker (and its marker) to the scene.
void AddPointerMarker(Scene& scene);

} // namespace engine
