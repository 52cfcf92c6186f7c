#pragma once

#include <string>

namespace bench {

/// How a scripted session plays: looping strokes in every colour, each stroke a finger circling
/// fast around a centre that drifts over the paper, then End and, later, Next. Pixels are window
/// pixels of the 540x960 play screen; frames are at the game's 1/60 s.
struct SessionPlan {
    int PourFrames = 3600;     // frames of pouring before End (a minute)
    int StrokeFrames = 90;     // frames a finger stays down in one stroke
    int GapFrames = 3;         // frames between up and the next colour click
    float FingerSpeed = 68.0f; // pixels per frame along the loop
    float LoopRadius = 165.0f; // pixels
    int EndToNextFrames = 180; // frames from End to Next: the paper turns, loose sand falls
    int AfterNextFrames = 60;  // frames played after Next
};

/// A generated input script and the frames at which its stage events fall.
struct SessionScript {
    std::string Text; // in the input script format
    int EndFrame = 0; // the frame of `click End`
    int NextFrame = 0;
    int Frames = 0; // frames to run: the whole session
    int Strokes = 0;
};

/// Writes the script of a session. Each stroke selects the next colour (Color0..Color3 in turn),
/// puts the finger down on its loop and moves it one step per frame. The loop's chord between
/// two emission ticks (six frames) is long and steady whatever the tick's phase, so the pour
/// stays near its highest rate; the drifting centre spreads the sand over the paper.
SessionScript MakeSessionScript(const SessionPlan& plan);

} // namespace bench
