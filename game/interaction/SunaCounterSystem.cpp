#include "game/interaction/SunaCounterSystem.h"

#include "game/interaction/ShowInfo.h"
#include "game/simulation/SimulationTags.h"

void SunaCounterSystem::OnCreate(engine::SystemContext& context) {
    counter = context.Select<const SunaTag>();
    context.RequireForUpdate(counter);
}

void SunaCounterSystem::OnUpdate(engine::SystemContext& context) {
    (void)context;
    if (ShowInfo* overlay = SingletonComponent<ShowInfo>::Instance()) {
        overlay->Count = counter.Count();
    }
}
