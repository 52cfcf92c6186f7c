#pragma once

#include <memory>
#include <vector>

#include "bench/physics/PictureFixture.h"

namespace physics_bench {

/// The baseline of the granular solver: the same picture in a Bullet world of its own, as Bullet
/// does sand best, written against Bullet directly. Grains are spheres, as the solver has them
/// (so both meet the same geometry; Bullet's sphere contacts are its cheapest); loose grains are
/// bodies with Bullet's own sleeping; the stuck grains are children of one compound shape on the
/// paper's kinematic body;
/// one step per frame with the layer's solver passes, and the same pass over the contact
/// manifolds that finds a step's events. The loose grains start asleep, as the dump has them at
/// rest.
class BulletPicture {
public:
    explicit BulletPicture(const std::vector<PictureGrain>& grains, const PaperPlan& paper = {});
    ~BulletPicture();
    BulletPicture(const BulletPicture&) = delete;
    BulletPicture& operator=(const BulletPicture&) = delete;

    /// A loose grain falling from pose, as PictureWorld::AddGrain.
    void AddGrain(const engine::BodyPose& pose);

    /// Turns the paper to degrees, for the next step.
    void TurnPaper(float degrees);

    /// One step; returns the count of contact events it produced.
    int Step(float dt);

    int CountAwake() const;

    struct State;

private:
    void AddBody(const engine::BodyPose& pose, glm::vec3 velocity);

    std::unique_ptr<State> _state;
};

} // namespace physics_bench
