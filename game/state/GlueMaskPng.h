#pragma once

#include "velmora/core/Result.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace game {

/// The glue mask of a stage from its PNG file: width x height cells, cell (x, z) at
/// `x + z * width`, 1 where glued. A mask file comes from outside, so everything the image decoder
/// would take on trust is checked first: the header's size, chunks that run past the end, image
/// data that inflates beyond what the pixels need, and palette entries the palette does not hold.
/// The error reads after the file's name in quotes: `'heart.png' is cut short ...`.
velmora::Result<std::vector<uint8_t>> DecodeGlueMask(std::span<const uint8_t> png, int width,
                                                     int height, std::string_view name);

} // namespace game
