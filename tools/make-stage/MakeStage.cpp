// make-stage: draws the game's stages in code and writes them as stage files.
//
//   make-stage [--preview PREVIEW_DIR] OUTPUT_DIR
//
// OUTPUT_DIR receives stages.json, <id>.json and <id>.png per stage; PREVIEW_DIR, if given,
// receives <id>-preview.png per stage, a colour picture for the author to look at.

#include "engine/core/Files.h"
#include "tools/make-stage/Palette.h"
#include "tools/make-stage/Pictures.h"
#include "tools/make-stage/StageFiles.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* USAGE = "usage: make-stage [--preview PREVIEW_DIR] OUTPUT_DIR\n"
                              "  Draws every stage and writes stages.json, <id>.json and <id>.png\n"
                              "  into OUTPUT_DIR (created if missing).\n"
                              "  --preview PREVIEW_DIR  also write <id>-preview.png per stage:\n"
                              "                         glue in the stage's colours on white\n"
                              "  --help                 print this and exit\n";

// Output is filled in only when Help is false, so Help must be tested first.
struct Options {
    std::filesystem::path Output;
    std::optional<std::filesystem::path> Preview;
    bool Help = false;
};

engine::Result<Options> ParseOptions(int argc, char** argv) {
    Options options;
    std::optional<std::filesystem::path> output;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            // Returns before the check for OUTPUT_DIR, so --help works alone. Arguments are read
            // left to right, though, so a mistake before it is still reported as an error.
            options.Help = true;
            return options;
        }
        if (argument == "--preview") {
            if (i + 1 >= argc) {
                return engine::Error("--preview needs a folder");
            }
            // Steps over the value, so it is not taken for OUTPUT_DIR: with "--preview p out", i
            // moves from 1 to 2 for p, and the loop goes on at 3 with out. If the option is
            // repeated, the last folder counts.
            options.Preview = argv[++i];
        } else if (argument.starts_with("-") && argument != "-") {
            // A lone "-" gets past this test and is read as a folder name.
            return engine::Error("unknown option '{}'", argument);
        } else if (output) {
            return engine::Error("one OUTPUT_DIR expected, got '{}' and '{}'", output->string(),
                                 argument);
        } else {
            output = std::filesystem::path(argument);
        }
    }
    if (!output) {
        return engine::Error("OUTPUT_DIR is missing");
    }
    options.Output = *output;
    return options;
}

// Stops at the first failure and hands its error to main; files written up to then stay on disk.
engine::Result<void> MakeStages(const Options& options) {
    if (auto made = engine::EnsureFolder(options.Output); !made) {
        return made;
    }
    if (options.Preview) {
        if (auto made = engine::EnsureFolder(*options.Preview); !made) {
            return made;
        }
    }
    // Every palette first: a stage whose sands cannot be told apart is refused before any file
    // is written.
    for (const tools::StageArt& art : tools::AllStages()) {
        if (auto distinct = tools::CheckPalette(art.Id, art.Colors); !distinct) {
            return distinct;
        }
    }
    for (const tools::StageArt& art : tools::AllStages()) {
        // Drawn once, so the stage file, the preview and the figures printed below come from the
        // same picture.
        const tools::Canvas canvas = art.Draw();
        if (auto written = tools::WriteStage(options.Output, art, canvas); !written) {
            return written;
        }
        if (options.Preview) {
            if (auto written = tools::WritePreview(*options.Preview, art, canvas); !written) {
                return written;
            }
        }
        const tools::Shape glued = canvas.Glued();
        // Glue that a disc of sand-grain size cannot cover shows as ragged speckle in play.
        const int64_t thin = glued.Count() - glued.Rounded(5.0).Count();
        // The first share is of the whole canvas, the second of the glued cells only: 2000 glued
        // cells of 10000, 50 of them thin, print as 20.0 % and 2.50 %. The lower bound of 1 keeps
        // a picture without glue from dividing by zero. Starting with 100.0 makes the division one
        // of doubles.
        fmt::print("{:<10} {:<10} glued {:5.1f} %, thin {:5.2f} %\n", art.Id, art.Name,
                   100.0 * glued.Count() / (canvas.GetWidth() * canvas.GetHeight()),
                   100.0 * thin / std::max<int64_t>(glued.Count(), 1));
    }
    // The list comes last, so it is written only after each stage it names has been written.
    return engine::WriteFile(options.Output / "stages.json",
                             tools::StageListJson(tools::AllStages()));
}

} // namespace

// Returns 2 for a command line that can't be read, with the usage text after the message, and 1
// when a palette is refused or a folder or file can't be written.
int main(int argc, char** argv) {
    const engine::Result<Options> options = ParseOptions(argc, argv);
    if (!options) {
        fmt::print(stderr, "make-stage: {}\n{}", options.Error().Message, USAGE);
        return 2;
    }
    // Help that was asked for goes to stdout and counts as success.
    if (options->Help) {
        fmt::print("{}", USAGE);
        return 0;
    }
    if (auto made = MakeStages(*options); !made) {
        fmt::print(stderr, "make-stage: {}\n", made.Error().Message);
        return 1;
    }
    return 0;
}
