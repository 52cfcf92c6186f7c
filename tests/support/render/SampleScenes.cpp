/*
 * Builds a board scene to draw and scatters grain matrices over its paper. BuildBoardScene creates
 * the camera, board and paper as scene objects and returns pointers to them along with the grain
 * mesh and sand materials, which it leaves undrawn. MakeGrainPiles works apart from any scene: it
 * returns only transforms, which a caller pairs with that mesh and those materials. Both take the
 * paper's size and the grain's from the same game constants, with the paper's surface at y = 0.
 */
#include "tests/support/render/SampleScenes.h"

#include "engine/core/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshDrawer.h"
#include "engine/render/ProceduralTexture.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneTransform.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <numbers>

namespace testing_support {

using namespace engine;

namespace {

// Fixed, so that each board scene asks for the same paper image.
constexpr uint64_t PAPER_SEED = 7;

// A cone standing on the paper: Height at its centre, falling in a straight line to 0 at Radius.
struct Pile {
    glm::vec2 Centre; // x, z
    float Radius;
    float Height;
};

} // namespace

// The order matters: BuildBoardScene gives colour i to SandMaterials[i], named "Sand0" to "Sand3".
std::array<glm::vec4, 4> SampleSandColors() {
    return {glm::vec4(0.86f, 0.36f, 0.30f, 1.0f), glm::vec4(0.24f, 0.52f, 0.78f, 1.0f),
            glm::vec4(0.93f, 0.74f, 0.26f, 1.0f), glm::vec4(0.32f, 0.66f, 0.44f, 1.0f)};
}

// The object pointers in the result belong to the scene and must not be used after it is gone;
// meshes and materials are held by shared pointers.
BoardScene BuildBoardScene(Scene& scene) {
    BoardScene built;
    SceneObject& camera = scene.CreateObject("Main Camera");
    SceneTransform& cameraTransform = camera.AddComponent<SceneTransform>();
    cameraTransform.LocalPosition = {0.0f, 7.6f, 3.4f};
    cameraTransform.LookAt({0.0f, 0.0f, 0.35f});
    camera.AddComponent<Camera>().FieldOfView = 55.0f;
    built.Camera = &camera;

    const glm::vec3 boardSize{game::SHIPPED_PAPER_SIZE.x + 0.5f, 0.16f,
                              game::SHIPPED_PAPER_SIZE.y + 0.5f};
    SceneObject& board = scene.CreateObject("Board");
    // Puts the board's top face 0.004 below the paper at y = 0, since two faces at the same depth
    // would flicker through each other. The 0.16 thick box is therefore centred at -0.084.
    board.AddComponent<SceneTransform>().LocalPosition = {0.0f, -boardSize.y * 0.5f - 0.004f, 0.0f};
    board.AddComponent<MeshDrawer>(std::make_shared<Mesh>(Mesh::CreateBox(boardSize * 0.5f)),
                                   std::make_shared<Material>(glm::vec4(0.55f, 0.49f, 0.44f, 1)));
    built.Board = &board;

    auto paperTexture = std::make_shared<Texture>(0, 0);
    paperTexture->SetImage(MakePaperImage(256, PAPER_SEED));
    paperTexture->Filter = TextureFilter::Mipmapped;
    // Texture coordinates scaled past 1 must start the tile again rather than stretch its edge.
    paperTexture->Wrap = TextureWrap::Repeat;
    built.PaperMaterial = std::make_shared<Material>(glm::vec4(1.0f));
    built.PaperMaterial->Name = "Paper";
    built.PaperMaterial->MainTexture = paperTexture;
    built.PaperMaterial->TextureScale = game::SHIPPED_PAPER_SIZE * 0.5f; // a tile per two units
    SceneObject& paper = scene.CreateObject("Paper");
    paper.AddComponent<SceneTransform>();
    paper
        .AddComponent<MeshDrawer>(
            std::make_shared<Mesh>(Mesh::CreatePlane(game::SHIPPED_PAPER_SIZE)),
            built.PaperMaterial)
        .CastsShadows = false;
    built.Paper = &paper;

    built.GrainMesh = std::make_shared<Mesh>(Mesh::CreateBox(glm::vec3(game::GRAIN_HALF_EXTENT)));
    const auto colors = SampleSandColors();
    for (size_t i = 0; i < colors.size(); ++i) {
        built.SandMaterials[i] = std::make_shared<Material>(colors[i]);
        built.SandMaterials[i]->Name = "Sand" + std::to_string(i);
    }
    return built;
}

namespace {

// A grain lying on a face at height y, turned about the vertical and tipped a little.
glm::mat4 LyingGrain(glm::vec3 at, RandomGenerator& random) {
    const glm::quat turn =
        glm::angleAxis(random.Range(0.0f, 2.0f * std::numbers::pi_v<float>), glm::vec3(0, 1, 0));
    // The small offset keeps two draws of exactly 0 from giving a zero vector, which would
    // normalize to NaN.
    const glm::vec3 tipAxis = glm::normalize(
        glm::vec3(random.Range(-1.0f, 1.0f), 0.0f, random.Range(-1.0f, 1.0f)) + 1e-3f);
    const glm::quat tip = glm::angleAxis(random.Range(-0.35f, 0.35f), tipAxis);
    // Read right to left: turn about the vertical, tip by up to 0.35 radians (about 20 degrees),
    // then move into place. Tipping last keeps the tilt axis level.
    return glm::translate(glm::mat4(1.0f), at) * glm::mat4_cast(tip * turn);
}

// Unlike a lying grain, this one may turn up to half a circle about an axis in any direction, as
// grains inside a heap do.
glm::mat4 TumbledGrain(glm::vec3 at, RandomGenerator& random) {
    const glm::vec3 axis = glm::normalize(
        glm::vec3(random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f))
        + 1e-3f);
    const glm::quat turn = glm::angleAxis(random.Range(0.0f, std::numbers::pi_v<float>), axis);
    return glm::translate(glm::mat4(1.0f), at) * glm::mat4_cast(turn);
}

} // namespace

// The same count and seed give the same matrices, because all draws come from one generator in a
// fixed order; adding or moving a draw changes everything after it. Stroke grains come first in
// the result, then pile grains. count must not be negative, as it is cast to an unsigned size.
std::vector<glm::mat4> MakeGrainPiles(int count, uint64_t seed) {
    RandomGenerator random(seed);
    constexpr float GRAIN = game::GRAIN_HALF_EXTENT * 2.0f;
    // Keeps pile centres and the strokes' z range 0.4 inside the paper's edges.
    const glm::vec2 half = game::SHIPPED_PAPER_SIZE * 0.5f - 0.4f;

    // Strokes: wavy bands across the paper, one or two grains deep, as a finished picture has.
    struct Stroke {
        float X, Amplitude, Frequency, Phase, Width;
    };

    std::vector<Stroke> strokes;
    for (int i = 0; i < 5; ++i) {
        // Braces evaluate their values from left to right, so the draws keep this order on any
        // compiler.
        strokes.push_back({random.Range(-half.x, half.x) * 0.7f, random.Range(0.3f, 0.8f),
                           random.Range(0.6f, 1.4f),
                           random.Range(0.0f, 2.0f * std::numbers::pi_v<float>),
                           random.Range(0.15f, 0.3f)});
    }
    // Piles: cones about as steep as dry sand lies.
    std::vector<Pile> piles;
    for (int i = 0; i < 4; ++i) {
        piles.push_back({{random.Range(-half.x, half.x), random.Range(-half.y, half.y)},
                         random.Range(0.3f, 0.45f),
                         0.0f});
        // A height of 0.6 radii is a slope of about 31 degrees; a radius of 0.4 gives a height of
        // 0.24.
        piles.back().Height = piles.back().Radius * 0.6f;
    }
    std::vector<glm::mat4> matrices;
    matrices.reserve(static_cast<size_t>(count));
    // Six tenths, rounded down, go to the strokes and the piles take the rest: 7 grains split into
    // 4 and 3.
    const int inStrokes = count * 6 / 10;
    for (int i = 0; i < inStrokes; ++i) {
        const Stroke& stroke = strokes[random.NextBelow(static_cast<uint32_t>(strokes.size()))];
        const float z = random.Range(-half.y, half.y);
        const float x = stroke.X + stroke.Amplitude * std::sin(stroke.Frequency * z + stroke.Phase)
                        + random.Range(-1.0f, 1.0f) * stroke.Width;
        // About three grains in ten lie in a second layer, raised by 0.9 of a grain so that it
        // sinks slightly into the first.
        const float layer = random.NextFloat() < 0.3f ? 1.0f : 0.0f;
        matrices.push_back(
            LyingGrain({x, game::GRAIN_HALF_EXTENT + layer * GRAIN * 0.9f, z}, random));
    }
    while (static_cast<int>(matrices.size()) < count) {
        // Uniform in the cone's volume: a point in the cylinder, kept when under the surface.
        const Pile& pile = piles[random.NextBelow(static_cast<uint32_t>(piles.size()))];
        // The square root spreads points evenly over the disc's area; a plain random radius would
        // crowd them at the centre.
        const float along = std::sqrt(random.NextFloat());
        const float angle = random.Range(0.0f, 2.0f * std::numbers::pi_v<float>);
        const float y = random.NextFloat() * pile.Height;
        // With a height of 0.24 and along 0.5 the surface is at 0.12, so a y of 0.15 is dropped. A
        // cone fills a third of its cylinder, so about one try in three is kept, and the loop runs
        // until count is reached.
        if (y > pile.Height * (1.0f - along)) {
            continue;
        }
        const glm::vec2 at =
            pile.Centre + glm::vec2(std::cos(angle), std::sin(angle)) * along * pile.Radius;
        matrices.push_back(TumbledGrain({at.x, game::GRAIN_HALF_EXTENT + y, at.y}, random));
    }
    return matrices;
}

} // namespace testing_support
