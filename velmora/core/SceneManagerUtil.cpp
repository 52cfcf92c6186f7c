/*
 * Looks the scene up by name afresh on each call and keeps no reference to it.
 */
#include "velmora/core/SceneManagerUtil.h"

#include "engine/scene/SceneRegistry.h"

namespace velmora {

bool SceneManagerUtil::IsLoadedScene(std::string_view name) {
    return engine::SceneRegistry::Get().GetSceneByName(name).IsLoaded();
}

} // namespace velmora
