#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

/// Text from outside (a file, a script, a command line) made safe to quote in a message: at most
/// maxCharacters characters, then "..."; control characters, C1 controls and bytes that are not
/// UTF-8 written as escapes (\n, \t, \x1b, ...) and the backslash doubled, so a message never
/// carries terminal escape sequences nor megabytes of someone's file.
std::string Excerpt(std::string_view text, size_t maxCharacters = 40);

} // namespace engine
