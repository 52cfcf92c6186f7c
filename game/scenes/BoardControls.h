#pragma once

#include "engine/scene/Scene.h"
#include "engine/ui/UiRect.h"

namespace game {

class Notice;

/// Where the board's own controls go on the play screen.
struct BoardControlsParents {
    engine::UiRect& Safe;  // the safe area
    engine::UiRect& Play;  // shown while playing
    engine::UiRect& Ended; // shown once the stage has ended
    Notice& Notices;       // tells the player what became of a picture
};

/// Adds what keeps the player's work to the play screen: Undo and the coverage bar while
/// playing; the final coverage and Gallery once the stage has ended; the gallery screen itself,
/// and the keeper that puts each finished picture into it.
void BuildBoardControls(engine::Scene& scene, const BoardControlsParents& parents);

} // namespace game
