/*
 * Polls the adhesion system once per update and activates the sign when that system is disabled.
 * Without an entity world or that system, the sign counts as not needed and stays hidden.
 */
#include "game/interaction/GlueSign.h"

#include "engine/conversion/EntityWorldHost.h"
#include "engine/scene/SceneRegistry.h"
#include "game/simulation/PaperTriggerSystem.h"

namespace game {

void GlueSign::OnUpdate() {
    auto* host = engine::SceneRegistry::Get().FindFirstObjectOfType<engine::EntityWorldHost>();
    const auto* adhesion =
        host != nullptr ? host->GetWorld().GetSystem<PaperTriggerSystem>() : nullptr;
    const bool off = adhesion != nullptr && !adhesion->IsEnabled();
    if (Sign && Sign->IsActive() != off) {
        Sign->SetActive(off);
    }
}

} // namespace game
