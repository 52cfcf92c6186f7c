#pragma once

#include "engine/physics/PhysicsScene.h"
#include "engine/scene/Scene.h"

namespace game {

/// Builds the play screen on a 540 x 960 overlay canvas: the touch area (its rays hit the scene
/// physics' colliders, the board's), the info
/// line, the four colour buttons (Color0 to Color3), End, and, once the stage has ended, Next and
/// Share; everything kept clear of the safe-area insets. The controls fade and slide when the
/// stage ends and comes back.
void BuildPlayScreen(engine::Scene& scene, engine::PhysicsScene& physics);

} // namespace game
