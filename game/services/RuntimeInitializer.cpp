/*
 * Starts the outside services in a fixed order, ad manager first and analytics second; the
 * AdManager log line means its start-up call returned, not that the SDK is ready.
 */
#include "game/services/RuntimeInitializer.h"

#include "engine/sdk/AnalyticsSdk.h"
#include "game/services/AdManager.h"
#include "velmora/core/Log.h"

namespace game {

void RuntimeInitializer::InitializeBeforeSceneLoad() {
    constexpr const char* CATEGORY = "Startup";
    VEL_LOG_INFO(CATEGORY, "RuntimeInitializer::InitializeBeforeSceneLoad() called.");
    AdManager::Instance()->InitializeManager();
    VEL_LOG_INFO(CATEGORY, "RuntimeInitializer: AdManager");
    engine::AnalyticsSdk::Initialize();
    VEL_LOG_INFO(CATEGORY, "analytics initialisation started");
}

} // namespace game
