#pragma once

#include "tools/make-stage/Canvas.h"

#include <array>
#include <cstdint>
#include <span>

namespace tools {

/// Every stage is a portrait sheet of this many cells (100 per paper unit).
constexpr int PAPER_WIDTH = 400;
constexpr int PAPER_HEIGHT = 550;

/// One stage as the author designed it: its picture and the sand colours that suit it.
struct StageArt {
    const char* Id;                 // file stem: <Id>.json and <Id>.png
    const char* Name;               // shown to the player
    std::array<uint32_t, 4> Colors; // 0xRRGGBB, opaque; entry i is sand colour i (Ink::Color<i>);
                                    // each clear of the others and of the paper (Palette.h)
    Canvas (*Draw)();
};

/// The stages in play order.
std::span<const StageArt> AllStages();

} // namespace tools
