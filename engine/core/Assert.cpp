/*
 * Prints the message with its source position to stderr, then aborts, flushing first because abort
 * need not flush streams.
 */
#include "engine/core/Assert.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

namespace engine {

void AssertFailed(std::string_view message, std::source_location where) {
    fmt::print(stderr, "assertion failed: {} ({}:{} in {})\n", message, where.file_name(),
               where.line(), where.function_name());
    std::fflush(stderr);
    std::abort();
}

} // namespace engine
