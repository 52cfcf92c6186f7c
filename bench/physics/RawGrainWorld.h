#pragma once

#include "engine/physics/BodyDesc.h"

#include <memory>

namespace physics_bench {

/// How a raw Bullet world is driven: as Bullet comes, or with the physics layer's settings.
enum class RawSettings {
    BulletDefaults, // Bullet's defaults, box grains with Bullet's own margin, Bullet's sleeping
    LayerSettings,  // every choice the physics layer makes, written against Bullet directly
};

/// Bullet driven directly, without the entity world, for the baselines: a paper as the grain
/// scenes make it, grains added one by one, one step per frame, and the same pass over the contact
/// manifolds that finds a step's events.
class RawGrainWorld {
public:
    explicit RawGrainWorld(RawSettings settings);
    ~RawGrainWorld();
    RawGrainWorld(const RawGrainWorld&) = delete;
    RawGrainWorld& operator=(const RawGrainWorld&) = delete;

    void AddGrain(const engine::BodyPose& pose);

    /// One step of dt seconds and the events it produced; returns their count.
    int Step(float dt);

    int GetSleepingCount() const;

    struct State;

private:
    std::unique_ptr<State> _state;
};

} // namespace physics_bench
