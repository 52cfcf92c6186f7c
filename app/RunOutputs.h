#pragma once

#include "velmora/core/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace app {

/// One file a run writes, as the command line names it.
struct OutputFile {
    const char* Flag = "";      // "--report", for messages
    std::filesystem::path Path; // empty: not asked for; "-": standard output
};

/// One file a run reads, which no output may replace.
struct InputFile {
    std::string What; // how a message names it: "the input script (--input)"
    std::filesystem::path Path;
};

/// Why a run's outputs cannot be written, with the exit code to stop with.
struct OutputProblem {
    int Code = 0;
    std::string Message;
};

/// Checked before the first frame, so a bad output costs no play and destroys nothing: outputs
/// that are the same file as each other or as an input (links and other spellings of a path
/// included) are a usage error; an output that cannot be created is bad data.
std::optional<OutputProblem> CheckOutputs(std::span<const OutputFile> outputs,
                                          std::span<const InputFile> inputs);

/// The files a run reads from the shipped data and the script: each plain file of the stages
/// folder, the font file and the input script (when given).
std::vector<InputFile> RunInputs(const std::filesystem::path& stagesFolder,
                                 const std::filesystem::path& fontFile,
                                 const std::filesystem::path& script);

/// Writes one output: "-" to out; straight into a device or a pipe (/dev/null, a fifo); any other
/// path atomically (a temporary file renamed over it), so a full disk never leaves a torn file
/// and a link at the path is replaced rather than written through.
velmora::Result<void> WriteOutputFile(const std::filesystem::path& path,
                                      std::span<const uint8_t> bytes, std::ostream& out);

} // namespace app
