#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace app {

/// The whole program behind main: parses the command line, loads the stages and the scene, runs
/// the frames and writes what was asked for. Returns the exit code (see ExitCode). Leaves no
/// scene, asset or input state behind, so it can run several times in one process (tests).
int RunProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace app
