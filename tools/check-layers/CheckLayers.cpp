// Fails when a file includes a header of a target that its own target does not link: the CMake
// files declare the layers, and this holds the includes to them.
//
//   check-layers LAYERS_TXT SOURCE_ROOT
#include "engine/core/Files.h"
#include "tools/check-layers/LayerMap.h"

#include <fmt/format.h>

#include <cstdio>

// Exit status separates two kinds of failure: 2 means the check could not run (wrong arguments, a
// map that can't be read or parsed), 1 means it ran and found a crossing or a folder cycle.
// Findings and errors go to stderr, the closing summary to stdout.
int main(int argc, char** argv) {
    if (argc != 3) {
        fmt::print(stderr, "usage: check-layers LAYERS_TXT SOURCE_ROOT\n");
        return 2;
    }
    engine::Result<std::string> text = engine::ReadFileText(argv[1]);
    if (!text) {
        fmt::print(stderr, "check-layers: {}\n", text.Error().Message);
        return 2;
    }
    engine::Result<std::vector<layers::Target>> targets = layers::ParseLayerMap(*text);
    if (!targets) {
        fmt::print(stderr, "check-layers: {}: {}\n", argv[1], targets.Error().Message);
        return 2;
    }
    // The targets are moved out here, so the result must not be read again below.
    const layers::LayerMap map(std::move(*targets));
    int files = 0;
    int includes = 0;
    // Both counters are set inside the call, so they hold real numbers only after it.
    const std::vector<layers::Crossing> crossings = map.FindCrossings(argv[2], files, includes);
    for (const layers::Crossing& crossing : crossings) {
        fmt::print(stderr, "{}:{}: includes {} of {}, which {} does not link\n", crossing.File,
                   crossing.Line, crossing.Included, crossing.To, crossing.From);
    }
    // Cycles are looked for even when crossings were found, so one run reports both kinds before
    // the exit status is chosen.
    const std::vector<layers::FolderCycle> cycles = map.FindFolderCycles();
    for (const layers::FolderCycle& cycle : cycles) {
        fmt::print(stderr, "folders {} and {} depend on each other: {}, and {}\n", cycle.Lower,
                   cycle.Upper, cycle.Down, cycle.Up);
    }
    if (!cycles.empty()) {
        fmt::print(stderr, "check-layers: {} pairs of folders depend on each other\n",
                   cycles.size());
    }
    // Each offending include line counts once, so two files with the same wrong include add two.
    if (!crossings.empty()) {
        fmt::print(stderr,
                   "check-layers: {} of {} includes cross a layer the CMake files do not "
                   "declare\n",
                   crossings.size(), includes);
    }
    if (!crossings.empty() || !cycles.empty()) {
        return 1;
    }
    fmt::print("check-layers: {} files, {} includes of ours, each within the declared layers\n",
               files, includes);
    return 0;
}
