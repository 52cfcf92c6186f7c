#pragma once

#include <array>

namespace tools {

/// A tiny 5 x 7 block font for the letters of stage pictures: upper-case A to Z, digits, space
/// and a few marks. Each glyph row is a string of '#' (block) and '.' (gap), top row first.
struct BlockFont {
    static constexpr int GLYPH_WIDTH = 5;
    static constexpr int GLYPH_HEIGHT = 7;

    using Glyph = std::array<const char*, GLYPH_HEIGHT>;

    /// The glyph of a character; lower case reads as upper case, anything unknown as '?'.
    static const Glyph& Find(char character);
};

} // namespace tools
