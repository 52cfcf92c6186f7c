#pragma once

#include "engine/core/Result.h"
#include "engine/physics/PhysicsWorld.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <filesystem>
#include <memory>
#include <vector>

namespace physics_bench {

/// One grain of a finished picture, as the game's grains dump wrote it.
struct PictureGrain {
    bool Stuck = false;
    glm::vec3 World{0.0f};
    glm::vec3 Local{0.0f}; // in the paper's space
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

/// Reads a grains dump (the game's --grains file).
engine::Result<std::vector<PictureGrain>> LoadPicture(const std::filesystem::path& file);

/// The shipped fixture: a picture of about 19,500 grains poured over the first stage (made by
/// bench/fixtures/picture-pour.txt, whose head says how).
std::filesystem::path PictureFixturePath();

/// copies of a picture side by side along the paper's x axis, each a paper's width (width units)
/// further: a picture as large as a phone may one day hold, made of the shipped one.
std::vector<PictureGrain> TilePicture(const std::vector<PictureGrain>& grains, int copies,
                                      float width);

/// Where a stream of sand falls onto a picture: seeded points over the paper, three units up.
class SandStream {
public:
    SandStream(glm::vec2 paperSize, uint64_t seed);

    /// The poses of count grains starting this frame.
    std::vector<engine::BodyPose> Next(int count);

private:
    glm::vec2 _size;
    uint64_t _state;
};

/// The paper of the main scene, as the game builds it: a hull over [0, size] in its own x and z,
/// its glued face at local y = 0, turned half a turn about z, pivoting on the world x axis.
struct PaperPlan {
    glm::vec2 Size{4.0f, 5.5f};
    float Thickness = 0.02f;
    float Friction = 0.8f;
};

/// Where the paper is when the stage end has turned it by degrees (0 flat, -90 upright).
engine::BodyPose PaperPoseAt(float degrees);

/// A picture in a physics world of its own, driven as the game drives it: stuck grains ride with
/// the paper, loose grains lie where the dump has them, and the paper turns like the stage end.
class PictureWorld {
public:
    explicit PictureWorld(const std::vector<PictureGrain>& grains, const PaperPlan& paper = {});

    engine::PhysicsWorld& GetPhysics() { return *_physics; }

    /// Turns the paper to degrees (both its collider and its stuck grains), for the next step.
    void TurnPaper(float degrees);

    void Step(float dt) { _physics->Step(dt); }

    /// A loose grain falling from pose (at three units a second downward: one frame's grains of
    /// a stream clear the last).
    void AddGrain(const engine::BodyPose& pose);

    int CountLoose() const { return _loose; }

private:
    std::unique_ptr<engine::PhysicsWorld> _physics;
    engine::BodyHandle _paper;
    engine::Entity _paperEntity{1, 1};
    int32_t _nextEntity = 2;
    int _loose = 0;
};

} // namespace physics_bench
