#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace app {

/// Called on the main thread after each frame the program plays, with the frame's number from 0:
/// a test that drives the window from another thread waits on frames, not on the clock.
using FrameObserver = std::function<void(int frame)>;

/// Called on the main thread when a window with nothing to draw starts to wait for input, with the
/// number of the last frame it drew: a test sees the game fall asleep.
using SleepObserver = std::function<void(int lastFrame)>;

/// What a caller watches of a run.
struct RunObservers {
    FrameObserver AfterEachFrame;
    SleepObserver BeforeSleep;
};

/// The whole program behind main: parses the command line, loads the stages and the scene, runs
/// the frames and writes what was asked for. Returns the exit code (see ExitCode). Leaves no
/// scene, asset or input state behind, so it can run several times in one process (tests).
int RunProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               const FrameObserver& afterEachFrame = {});

/// The same, with every observer.
int RunProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               const RunObservers& observers);

} // namespace app
