#pragma once

#include "engine/core/Result.h"

#include <cstdint>
#include <span>
#include <vector>

namespace app {

class GameLoop;

/// The board of the open game scene as bytes, into board (emptied first; its memory is reused, so
/// that a save costs no fresh pages): the play state, the one random generator, the grain
/// counters, the entity world and the physics world. Taken on the main thread between frames (it
/// waits for the frame's physics); a copy, so that compressing and writing it can go to a worker.
/// Fails when no game scene is open.
engine::Result<void> CaptureBoard(GameLoop& loop, std::vector<uint8_t>& board);

/// Puts a captured board back into a game scene that was just loaded and has run no frame, so
/// that the next frames go on exactly as they would have after the capture. On an error the
/// scene is half restored: load it again.
engine::Result<void> RestoreBoard(GameLoop& loop, std::span<const uint8_t> board);

} // namespace app
