#pragma once

#include "app/RunReport.h"
#include "engine/ecs/World.h"

#include <vector>

namespace app {

/// Keeps count of the sand grains of an entity world from the moment it is attached: grains made
/// and destroyed since (from a watch on SunaTag, so nothing is missed between frames), and those
/// alive and stuck now. The sand templates present at attach time are not grains. Main thread.
class GrainStats {
public:
    /// Starts counting in this world; counts of an earlier world are kept.
    void Attach(engine::World& world);

    /// Takes in what happened since the last call. Call once per frame.
    void Update();

    /// Made, destroyed, and alive and stuck now (all zero before Attach).
    GrainCounts GetCounts() const;

    /// Goes on counting from a restored board's counts (made and destroyed so far).
    void SetCounts(int made, int destroyed) {
        _made = made;
        _destroyed = destroyed;
    }

    /// Every live grain with its colour and its place in the world and in the paper's space.
    std::vector<GrainRow> GetRows() const;

private:
    engine::World* _world = nullptr;
    engine::WatchId _watch = 0;
    int _made = 0;
    int _destroyed = 0;
};

} // namespace app
