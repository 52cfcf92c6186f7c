#pragma once

#include <cstdint>
#include <string>

namespace tools {

/// A random player for long headless runs, as an input script (see app/InputScript.h): strokes of
/// random length and colour over the board, End and Next at random, pauses with resumes and
/// safe-area changes, all within the given number of frames of a 540x960 window. The same seed
/// always gives the same script.
std::string MakeSoakScript(uint64_t seed, int frames);

} // namespace tools
