#pragma once

#include "engine/input/InputEvent.h"
#include "velmora/core/Result.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace app {

/// One event of a script, due at the start of a frame (counted from 0).
struct ScriptEvent {
    int Frame = 0;
    engine::InputEvent Event;
};

/// A parsed input script: the events in the order they are due (the file's order within a frame).
struct InputScript {
    std::vector<ScriptEvent> Events;

    /// The events due at this frame, in order.
    std::vector<engine::InputEvent> EventsAt(int frame) const;

    /// How many events are due at or after this frame (never delivered by a shorter run).
    int CountFrom(int frame) const;
};

/// The largest script file read: room for a million one-event lines with comments, and a bound
/// on what a script named by mistake (a log, a device) can make the game read.
constexpr uint64_t MAX_INPUT_SCRIPT_BYTES = uint64_t{64} << 20;

/// Parses a script: one event per line, fields separated by spaces, `#` starts a comment.
///   FRAME down X Y | FRAME move X Y | FRAME up | FRAME drag X0 Y0 X1 Y1 FRAMES
///   FRAME key NAME | FRAME click NAME | FRAME pause | FRAME resume | FRAME focus on|off
///   FRAME safearea LEFT TOP RIGHT BOTTOM
/// Pointer positions are window pixels from the top-left. A drag is a down at FRAME, one move per
/// frame to (X1, Y1) over FRAMES frames, and an up after the last move. An up lifts the pointer
/// where its last event before it put it. An error reads
/// `FILE:LINE: what is wrong`.
velmora::Result<InputScript> ParseInputScript(std::string_view fileName, std::string_view text);

} // namespace app
