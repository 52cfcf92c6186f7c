#pragma once

#include "engine/scene/Scene.h"

namespace game {

/// Name of the test scene of the classic-object prototypes.
inline constexpr const char* PROTOTYPES_SCENE = "prototypes";

/// Builds the prototypes: an emitter pouring grains as scene objects onto a turning paddle, the
/// grains removing themselves once fallen, and the info line counting them.
void BuildPrototypesScene(engine::Scene& scene);

} // namespace game
