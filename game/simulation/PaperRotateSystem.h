#pragma once

#include "engine/ecs/Selection.h"
#include "engine/ecs/System.h"

namespace game {

/// Tips the paper at a stage's end: moves the store's EndInterp towards End at one unit per second
/// and turns every paper about the world x axis (through the origin) to -90 degrees times
/// EndInterp. Stuck grains are children of the paper and follow it through the transforms.
///
/// Reads and writes: the store's EndInterp (reads End). Writes: WorldMatrix, Position, Rotation of
/// entities with PaperRotateTag and no Parent, in one single-threaded job.
class PaperRotateSystem final : public engine::System {
public:
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "PaperRotateSystem";

    static constexpr float DEG_TO_RAD = 0.017453292f;
    static constexpr float END_DEGREES = -90.0f; // the paper's turn once the stage has ended

    float PrevDegree = 0.0f; // angle applied to the paper so far, degrees
    float Degree = 0.0f;     // angle of this update, degrees

    engine::Result<void> SaveState(engine::StateWriter& out) const override;
    engine::Result<void> RestoreState(engine::StateReader& in) override;

protected:
    void OnCreate(engine::SystemContext& context) override;
    void OnUpdate(engine::SystemContext& context) override;

private:
    engine::Selection _papers;
};

} // namespace game
