#pragma once

#include "engine/core/Result.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace tools {

/// The paper the sand lies on in the game (its base colour, 0xRRGGBB), which no sand colour may
/// come close to.
constexpr uint32_t PAPER_COLOR = 0xF2EDE0;

/// The least CIE Lab distance between two colours of a stage, and between one and the paper:
/// below it, two sands (or a sand and the paper) are hard to tell apart on a phone.
constexpr double MIN_COLOR_DISTANCE = 20.0;

/// The CIE 1976 distance (delta E) between two sRGB colours (0xRRGGBB), under daylight (D65).
double LabDistance(uint32_t a, uint32_t b);

/// Refuses a stage's colours when two of them, or one and the paper, are closer than
/// MIN_COLOR_DISTANCE; the message names the stage, the colours and their distance.
engine::Result<void> CheckPalette(std::string_view stage, std::span<const uint32_t> colors);

} // namespace tools
