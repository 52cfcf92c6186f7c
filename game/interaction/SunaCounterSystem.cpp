#include "game/interaction/SunaCounterSystem.h"

#include "game/interaction/ShowInfo.h"
#include "game/simulation/SimulationTags.h"

namespace game {

SunaCounterSystem::SunaCounterSystem() {
    // Not only while grains exist: the frame the board empties must be counted too.
    SetAlwaysUpdate(true);
}

void SunaCounterSystem::OnCreate(engine::SystemContext& context) {
    counter = context.Select<const SunaTag>();
}

void SunaCounterSystem::OnUpdate(engine::SystemContext& context) {
    (void)context;
    const auto count = static_cast<int32_t>(counter.Count());
    if (count == 0 && _written == 0) {
        return; // nothing new to show
    }
    if (ShowInfo* overlay = SingletonComponent<ShowInfo>::Instance()) {
        overlay->Count = count;
    }
    _written = count;
}

} // namespace game
