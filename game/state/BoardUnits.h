#pragma once

#include <glm/vec2.hpp>

// The sizes of the board's things, in world units, for the game and for the tests and benchmarks
// that build its scenes.

namespace game {

/// Half the side of a sand grain, world units.
inline constexpr float GRAIN_HALF_EXTENT = 0.025f;

/// Mask cells per unit of the paper's space.
inline constexpr float CELLS_PER_UNIT = 100.0f;

/// The paper of the shipped stages, in mask cells (x by z). A stage's own Width and Height size
/// the paper in play; this is the size tools/make-stage draws them at.
inline constexpr int SHIPPED_PAPER_WIDTH = 400;
inline constexpr int SHIPPED_PAPER_HEIGHT = 550;

/// The shipped stages' paper in world units (x by z).
inline constexpr glm::vec2 SHIPPED_PAPER_SIZE{SHIPPED_PAPER_WIDTH / CELLS_PER_UNIT,
                                              SHIPPED_PAPER_HEIGHT / CELLS_PER_UNIT};

} // namespace game
