#pragma once

#include <glm/vec3.hpp>

namespace engine {

/// How the granular solver moves sand grains (see engine/physics/granular/GrainSolver.h).
struct GrainSettings {
    /// Substeps per step: small steps keep stacks stiff at little cost, and keep a grain from
    /// moving further than half its size between two looks at what it touches. Three let a
    /// stream stand up in towers; four are the fewest that pile like sand.
    int Substeps = 4;

    /// Jacobi passes over the contacts in each substep.
    int Iterations = 2;

    /// Over-relaxation of a grain's averaged correction: each contact's share is Relaxation over
    /// the number of contacts, at most the whole. Averaging keeps a grain with many contacts from
    /// overshooting; this wins back the speed that costs (two passes need 2).
    float Relaxation = 2.0f;

    /// How much more of a contact's correction the upper grain takes, in [0, 1): the lower grain
    /// counts as heavier, so a pile carries its weight down instead of slumping.
    float HeightWeighting = 0.8f;

    /// The greatest speed the contacts between grains may add to a grain, in units per second:
    /// pushing grains apart must not launch the top of a stack.
    float MaxSolverSpeed = 1.0f;

    /// Kinetic friction as a share of the static friction of a pair.
    float KineticShare = 0.8f;

    /// Resistance to rolling, like friction but against the turn of a grain on what it touches:
    /// round grains that rolled freely would never stand in a heap.
    float RollingResistance = 0.05f;

    /// How much of its spin a grain that touches something loses per second, rolling or not:
    /// real grains are not round enough to roll away.
    float RollingDamping = 6.0f;

    /// Grains closer than this share of their radii's sum beyond touching are kept as contacts
    /// of a substep.
    float SearchMargin = 0.25f;
};

/// How a physics world simulates. The defaults are chosen for sand: grains of half-extent 0.025
/// poured from three units up onto a paper (see GrainBody.h for the grain's own settings).
struct PhysicsSettings {
    glm::vec3 Gravity{0.0f, -9.81f, 0.0f}; // units per second squared

    /// Bullet's solver passes per step (every body that is not a grain).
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

    /// Sand grains, in the granular solver.
    GrainSettings Grains;
};

} // namespace engine
