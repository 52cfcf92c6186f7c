/*
 * Turns the program's arguments into a set of options, or into a text and exit code to stop with;
 * it prints nothing itself. CLI11 recognises the flags and stores switches, names and paths
 * directly, while the numbers and the size are kept as raw text. After the parse, empty values are
 * refused, then Convert checks the raw texts and fills in the options. That order matters because
 * Convert takes an empty text to mean that the flag was not given.
 */
#include "app/CommandLine.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#ifndef SANDPAPER_VERSION
#define SANDPAPER_VERSION "0.0.0"
#endif

namespace app {

namespace {

constexpr int MAX_SIDE = 16384;
constexpr int MAX_THREADS = 256;

// The whole text must be the number: '12' passes, while '12x', ' 12', '+12' and an empty text do
// not. A value too large for the type is an error, not clamped, and unsigned types take no minus
// sign.
template <class Number>
std::optional<Number> ParseNumber(const std::string& text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The flags whose values need our own checks, as given.
struct RawValues {
    std::string Stage;
    std::string Frames;
    std::string DeltaTime;
    std::string Seed;
    std::string Threads;
    std::string Size;
};

// Starts from a fresh CommandLine, so options already filled in are dropped. The message is an
// argument and not the format, so braces in the user's text print as they are.
CommandLine UsageError(std::string message) {
    CommandLine stop;
    stop.Stop = true;
    stop.Code = EXIT_USAGE;
    stop.Output = fmt::format("sandpaper: {} (see --help)\n", message);
    return stop;
}

// Returns the complaint, so an empty result means no error, for a flag not given as much as for a
// valid one. Only a valid value, both ends of the range included, is written to out.
std::optional<std::string> ReadWhole(const std::string& text, const char* flag, int min, int max,
                                     std::optional<int>& out) {
    if (text.empty()) {
        return std::nullopt;
    }
    const std::optional<int> value = ParseNumber<int>(text);
    if (!value || *value < min || *value > max) {
        return fmt::format("{}: '{}' is not a whole number from {} to {}", flag, text, min, max);
    }
    out = *value;
    return std::nullopt;
}

// The first error ends the conversion and can leave options partly filled; the caller then
// discards them.
std::optional<std::string> Convert(const RawValues& raw, Options& options) {
    if (auto error =
            ReadWhole(raw.Stage, "--stage", 0, std::numeric_limits<int>::max(), options.Stage)) {
        return error;
    }
    // No frame at all only makes sense to look at a restored board.
    if (auto error = ReadWhole(raw.Frames, "--frames", options.Resume ? 0 : 1,
                               std::numeric_limits<int>::max(), options.Frames)) {
        // Without --resume, '0' gets its own message and '-3' the general one. With it, 0 is
        // within the range and only other bad values arrive here.
        return options.Resume || raw.Frames != "0"
                   ? error
                   : std::optional<std::string>("--frames: 0 frames only with --resume (to "
                                                "write the restored board's outputs)");
    }
    if (!raw.DeltaTime.empty()) {
        const std::optional<float> dt = ParseNumber<float>(raw.DeltaTime);
        // NaN parses as a float and would pass both comparisons, so isfinite is needed. '1' is
        // accepted, '0' and '1.5' are not.
        if (!dt || !std::isfinite(*dt) || *dt <= 0.0f || *dt > 1.0f) {
            return fmt::format("--dt: '{}' is not a number of seconds above 0 and at most 1",
                               raw.DeltaTime);
        }
        options.DeltaTime = *dt;
        options.FixedDeltaTime = true;
    }
    if (!raw.Seed.empty()) {
        const std::optional<uint64_t> seed = ParseNumber<uint64_t>(raw.Seed);
        if (!seed) {
            return fmt::format("--seed: '{}' is not a whole number from 0 to {}", raw.Seed,
                               std::numeric_limits<uint64_t>::max());
        }
        options.Seed = *seed;
    }
    std::optional<int> threads;
    if (auto error = ReadWhole(raw.Threads, "--threads", 1, MAX_THREADS, threads)) {
        return error;
    }
    // 0 stands for not given; it cannot be asked for, since the range starts at 1.
    options.Threads = threads.value_or(0);
    if (!raw.Size.empty()) {
        const size_t x = raw.Size.find('x');
        const auto width =
            x == std::string::npos ? std::nullopt : ParseNumber<int>(raw.Size.substr(0, x));
        // With no 'x' at all, x + 1 would wrap to 0 and the whole text would be read as the
        // height. '540x960' splits at position 3; '1x2x3' splits at its first 'x' and fails on
        // '2x3'.
        const auto height =
            x == std::string::npos ? std::nullopt : ParseNumber<int>(raw.Size.substr(x + 1));
        if (!width || !height || *width < 1 || *height < 1 || *width > MAX_SIDE
            || *height > MAX_SIDE) {
            return fmt::format("--size: '{}' is not WIDTHxHEIGHT in pixels (1 to {} each)",
                               raw.Size, MAX_SIDE);
        }
        options.Size = {*width, *height};
    }
    return std::nullopt;
}

// CLI11's messages, made into our one line.
std::string DescribeParseError(const CLI::ParseError& error) {
    // The end is trimmed because UsageError goes on with '(see --help)' on the same line.
    std::string message = error.what();
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

} // namespace

std::string VersionLine() {
    return fmt::format("sandpaper {}\n", SANDPAPER_VERSION);
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CLI::App cli("Sandpaper: pour coloured sand over paper with a hidden glue pattern.",
                 "sandpaper");
    cli.set_version_flag("--version", VersionLine().substr(0, VersionLine().size() - 1));

    CommandLine result;
    // A reference into result: the flags are bound to these fields below and filled in only when
    // parse runs.
    Options& options = result.Values;
    RawValues raw;
    cli.add_flag("--list-stages", options.ListStages, "Print each stage's index and name");
    cli.add_flag("--list-scenes", options.ListScenes, "Print the names of the scenes");
    cli.add_option("--scene", options.Scene, "Scene to load (default main)")->type_name("NAME");
    cli.add_option("--stage", raw.Stage, "Stage to start at, from 0")->type_name("K");
    cli.add_flag("--headless", options.Headless, "Run without a window");
    cli.add_flag("--no-render", options.NoRender,
                 "With --headless: draw nothing (faster; no --screenshot)");
    cli.add_flag("--resume", options.Resume,
                 "Headless: go on from the saved board and keep it saved (a window always does)");
    cli.add_flag("--fresh", options.Fresh, "Start a new board, whatever is saved");
    cli.add_option("--frames", raw.Frames, "Frames to run (headless default 600)")->type_name("N");
    cli.add_option("--dt", raw.DeltaTime, "Fixed delta time in seconds (default 1/60 headless)")
        ->type_name("SECONDS");
    cli.add_option("--seed", raw.Seed, "Seed of the random generator (default 1)")->type_name("N");
    cli.add_option("--threads", raw.Threads, "Worker threads (default: one per hardware thread)")
        ->type_name("N");
    cli.add_option("--size", raw.Size, "Window or framebuffer size WIDTHxHEIGHT (default 540x960)")
        ->type_name("WxH");
    cli.add_option("--assets", options.Assets,
                   "Shipped-data folder (default: found beside the "
                   "binary or in the source tree)")
        ->type_name("DIR");
    cli.add_option("--input", options.Input, "Input script to play")->type_name("FILE");
    cli.add_option("--report", options.Report, "Write the run report (JSON) here; - for stdout")
        ->type_name("FILE");
    cli.add_option("--timings", options.Timings, "Write per-frame timings (CSV) here")
        ->type_name("FILE");
    cli.add_option("--screenshot", options.Screenshot, "Write a PNG of the last frame here")
        ->type_name("FILE");
    cli.add_option("--grains", options.Grains, "Write every live grain (CSV) here at the end")
        ->type_name("FILE");
    cli.add_option("--audio", options.Audio, "Write the run's sound mix (WAV) here")
        ->type_name("FILE");
    cli.footer("Exit codes: 0 success, 2 usage error, 3 bad data or unwritable output, "
               "4 not supported by this build.\n");

    // This overload of parse takes the last argument first: '--stage 3' goes in as '3', '--stage'.
    // The program's own name must not be among the arguments.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    // Help and version arrive as exceptions derived from ParseError, so their handlers must stand
    // before the general one. Both stop with a text to show and leave the exit code at its
    // default.
    try {
        cli.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        result.Stop = true;
        result.Output = cli.help();
        return result;
    } catch (const CLI::CallForVersion&) {
        result.Stop = true;
        result.Output = VersionLine();
        return result;
    } catch (const CLI::ParseError& error) {
        return UsageError(DescribeParseError(error));
    }
    // An empty value is a mistake in whatever wrote the command (`--frames ''`), never a way of
    // asking for the default.
    for (const CLI::Option* option : cli.get_options()) {
        const std::vector<std::string>& given = option->results();
        // Flags that take no value have a type size of 0 and are passed over. A path needs this
        // check too: an empty --screenshot would otherwise look like one not given.
        if (option->get_type_size() > 0
            && std::any_of(given.begin(), given.end(), [](const auto& v) { return v.empty(); })) {
            return UsageError(fmt::format("{}: the value is empty", option->get_name()));
        }
    }
    if (std::optional<std::string> error = Convert(raw, options)) {
        return UsageError(*error);
    }
    if (options.NoRender && !options.Screenshot.empty()) {
        return UsageError("--screenshot: there is no picture to write with --no-render");
    }
    return result;
}

} // namespace app
