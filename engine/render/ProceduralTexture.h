#pragma once

#include "engine/render/Image.h"

#include <cstdint>

namespace engine {

/// A soft paper picture: warm off-white with faint fibres and grain, tileable, the same for the
/// same seed. Size is the side in pixels (a power of two suits mipmaps).
Image MakePaperImage(int size, uint64_t seed);

} // namespace engine
