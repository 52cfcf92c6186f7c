#pragma once

#include "engine/core/Random.h"
#include "engine/ecs/Entity.h"
#include "engine/physics/BodyDesc.h"
#include "game/state/BoardUnits.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <vector>

namespace engine {
class World;
} // namespace engine

namespace testing_support {

using engine::BodyPose;
using engine::Entity;
using engine::RandomGenerator;
using engine::World;

/// The sand scenes that the physics tests and benchmarks share, so that both exercise the same
/// bodies, at the game's sizes.

/// The paper's collider: a box whose top face is the paper at y = top, deep enough below it that a
/// pile cannot press its bottom grains through (a thin sheet lets them out underneath).
struct PaperShape {
    glm::vec2 Size = game::SHIPPED_PAPER_SIZE; // x and z, units
    float Depth = 0.2f;                        // below the top face, units
    float Friction = 1.0f;
};

/// Makes a static paper entity centred at (0, top, 0) in x and z: Collider (raising events),
/// Position, Rotation, WorldMatrix.
Entity MakePaper(World& world, const PaperShape& shape = {}, float top = 0.0f);

/// Makes a dynamic grain of the game's size (MakeGrainBody) with Position, Rotation, WorldMatrix
/// and Velocity.
Entity MakeGrain(World& world, const BodyPose& pose, glm::vec3 velocity = glm::vec3(0.0f));

/// Where the grains of a pour start: a hopper of ten layers, 0.075 apart from y = height up, over a
/// disc just large enough for each frame's grains, so that no two grains start inside each other
/// (a grain fits in 0.075 even when turned). Each frame fills one layer; a layer is used again
/// ten frames later, when its grains have fallen clear. Seeded: the same seed pours the same.
class PourPattern {
public:
    PourPattern(int grains, int frames, glm::vec3 centre = {0.0f, 3.0f, 0.0f}, uint64_t seed = 1);

    /// The poses of the grains that start at this frame (none once all are poured).
    const std::vector<BodyPose>& Frame(int frame);

    int GetGrainsPerFrame() const { return _perFrame; }

private:
    std::vector<glm::vec2> _slots; // x, z offsets
    std::vector<BodyPose> _frame;
    glm::vec3 _centre;
    int _grains;
    int _perFrame;
    int _poured = 0;
    RandomGenerator _random;
};

} // namespace testing_support
