#pragma once

#include "engine/core/Result.h"

#include <cstdint>
#include <span>

namespace engine {

/// What the check learnt of a font that passed it.
struct TrueTypeFacts {
    int GlyphCount = 0; // glyph ids from 1 to GlyphCount - 1 are real glyphs
};

/// Checks everything of a TrueType file that the rasteriser reads without checking it: every
/// table's offset and length against the file, the tables it needs and their sizes, the glyph
/// locations, each glyph's outline data against its length, composite glyphs (no cycles, no
/// blow-up) and the character map it looks glyphs up in. A font that passes can be handed to the
/// rasteriser, as long as only glyph ids below GlyphCount are drawn. The error says what is wrong,
/// or that the bytes are no TrueType font at all ("not a TrueType or OpenType font file").
Result<TrueTypeFacts> CheckTrueTypeFont(std::span<const uint8_t> font);

} // namespace engine
