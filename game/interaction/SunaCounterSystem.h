#pragma once

#include "engine/ecs/Selection.h"
#include "engine/ecs/System.h"

/// Counts the sand grains (templates and disabled entities are not counted) into the info
/// overlay, on the main thread. Skipped while no grain exists, so the overlay keeps its last count.
///
/// Reads: SunaTag (count only). Writes: ShowInfo.Count.
class SunaCounterSystem final : public engine::System {
protected:
    void OnCreate(engine::SystemContext& context) override;
    void OnUpdate(engine::SystemContext& context) override;

private:
    engine::Selection counter;
};
