/*
 * Takes the stroke numbers that undo left in the DataInstance and destroys each grain carrying one
 * of them, then adds the number destroyed to UndoneGrains. Taking the numbers also empties the
 * request, so a stroke is handled in one update and the updates after it return early.
 */
#include "game/simulation/UndoStrokeSystem.h"

#include "game/simulation/SimulationTags.h"
#include "game/simulation/SunaStroke.h"
#include "game/state/DataInstance.h"

#include <algorithm>
#include <vector>

namespace game {

UndoStrokeSystem::UndoStrokeSystem() {
    SetAlwaysUpdate(true); // an undo with no grain left still empties the request
}

void UndoStrokeSystem::OnCreate(engine::SystemContext& context) {
    _grains = context.Select<const SunaTag, const SunaStroke>();
}

void UndoStrokeSystem::OnUpdate(engine::SystemContext& context) {
    DataInstance& data = *SingletonComponent<DataInstance>::Instance();
    const std::vector<int32_t> strokes = data.TakeUndoneStrokes();
    if (strokes.empty()) {
        return;
    }
    context.CompleteDependency();
    // Matches are gathered first, so no grain is destroyed while ForEach is still walking the
    // selection.
    std::vector<engine::Entity> poured;
    _grains.ForEach([&](engine::Entity grain, const SunaStroke& stroke) {
        if (std::find(strokes.begin(), strokes.end(), stroke.Id) != strokes.end()) {
            poured.push_back(grain);
        }
    });
    engine::World& world = context.GetWorld();
    for (const engine::Entity grain : poured) {
        world.Destroy(grain);
    }
    data.UndoneGrains += static_cast<int32_t>(poured.size());
}

} // namespace game
