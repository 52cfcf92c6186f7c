#pragma once

#include "engine/ecs/Selection.h"
#include "engine/ecs/System.h"

#include <cstdint>

namespace game {

/// Counts the sand grains (templates and disabled entities are not counted) into the info
/// overlay, on the main thread: every frame while grains exist, and once more when the last one
/// goes, so an empty board reads 0.
///
/// Reads: SunaTag (count only). Writes: ShowInfo.Count.
class SunaCounterSystem final : public engine::System {
public:
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "SunaCounterSystem";

    SunaCounterSystem();

protected:
    void OnCreate(engine::SystemContext& context) override;
    void OnUpdate(engine::SystemContext& context) override;

private:
    engine::Selection counter;
    int32_t _written = 0; // the count the overlay was last given
};

} // namespace game
