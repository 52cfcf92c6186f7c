#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

/// Exit codes of the program, part of its contract with scripts and tools.
enum ExitCode : int {
    EXIT_OK = 0,
    EXIT_USAGE = 2,       // unknown flag, missing or bad value
    EXIT_DATA = 3,        // bad stage file, unreadable or bad input script, unwritable output
    EXIT_UNSUPPORTED = 4, // asked for something this build cannot do
};

/// Everything the command line sets. Paths are empty when not given.
struct Options {
    std::string Scene = "main";
    std::optional<int> Stage;
    bool Headless = false;
    bool NoRender = false; // headless without drawing: faster runs for tests and tools
    std::optional<int> Frames;
    float DeltaTime = 1.0f / 60.0f;
    bool FixedDeltaTime = false;
    uint64_t Seed = 1;
    int Threads = 0; // 0: one per hardware thread
    glm::ivec2 Size{540, 960};
    std::filesystem::path Assets;
    std::filesystem::path Input;
    std::filesystem::path Report; // "-" writes to standard output
    std::filesystem::path Timings;
    std::filesystem::path Screenshot;
    std::filesystem::path Grains;
    bool Resume = false; // headless: load the saved board and keep it (a window always does)
    bool Fresh = false;  // start a new board whatever is saved
    std::filesystem::path Audio; // the sound mix, WAV
    bool ListStages = false;
    bool ListScenes = false;
};

/// What parsing decided: run with the options, or stop now with a code and text to print.
struct CommandLine {
    Options Values;
    bool Stop = false;
    int Code = EXIT_OK;
    std::string Output; // for standard output when stopping with EXIT_OK, else standard error
};

/// Parses the arguments. A usage error stops with EXIT_USAGE and one line naming the flag.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

/// The --version line.
std::string VersionLine();

} // namespace app
