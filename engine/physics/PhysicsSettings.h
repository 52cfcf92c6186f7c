#pragma once

#include <glm/vec3.hpp>

namespace engine {

/// How a physics world simulates. The defaults are chosen for sand: grains of half-extent 0.025
/// poured from three units up onto a paper (see GrainBody.h for the grain's own settings).
struct PhysicsSettings {
    glm::vec3 Gravity{0.0f, -9.81f, 0.0f}; // units per second squared

    /// Solver passes per step. Fewer is cheaper but lets stacks sag; piles of grains settle (and
    /// fall asleep) sooner with a few more, which makes them cheaper overall.
    int SolverIterations = 10;

    /// Longest step taken for one frame, in seconds: a longer frame is simulated as this long, so
    /// a stall never lets bodies jump through each other.
    float MaxStep = 1.0f / 30.0f;

    /// Collision margin of a shape as a fraction of its smallest half-size, and its upper bound in
    /// units. Bullet's default margin (0.04) is larger than a grain.
    float MarginFraction = 0.1f;
    float MaxMargin = 0.04f;

    /// How far apart two surfaces may be and still count as touching for events, in units.
    float ContactEventDistance = 0.002f;

    /// Sleeping: a dynamic body whose fastest point (linear speed plus angular speed times its
    /// radius) stays below SleepSpeed for SleepTime seconds falls asleep: it stops being simulated
    /// and holds still like a static body, and the contacts it had keep being reported. It wakes
    /// when a body faster than WakeSpeed touches it, when a static body it may rest on moves or a
    /// body near it goes, or when a system writes its pose or velocity.
    float SleepSpeed = 0.5f; // units per second
    float SleepTime = 0.05f; // seconds
    float WakeSpeed = 1.0f;  // units per second

    /// Static bodies with a parent link are grouped into one compound body per cell of this size
    /// in the parent's space: moving the parent moves a few hundred cells, not every child.
    float ParentCellSize = 0.25f; // units
};

} // namespace engine
