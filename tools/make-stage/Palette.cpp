/*
 * Measures how far apart two colours look and refuses a stage palette whose colours lie too near
 * each other or the paper. A packed RGB value goes through linear light and XYZ to Lab, where
 * LabDistance takes the straight-line distance that CheckPalette holds against the minimum.
 */
#include "tools/make-stage/Palette.h"

#include <array>
#include <cmath>

namespace tools {

namespace {

using Lab = std::array<double, 3>;

// Picks the channel by shift (16 red, 8 green, 0 blue) and undoes the sRGB curve, so 0 gives 0 and
// 255 gives 1.
double Linear(uint32_t rgb, int shift) {
    const double c = static_cast<double>((rgb >> shift) & 0xFFU) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The cube root with CIE's linear part near black.
double LabCurve(double t) {
    constexpr double EDGE = 6.0 / 29.0;
    // The branches meet at EDGE cubed, where both give 6/29: the line yields 2/29 + 4/29.
    return t > EDGE * EDGE * EDGE ? std::cbrt(t) : t / (3.0 * EDGE * EDGE) + 4.0 / 29.0;
}

Lab ToLab(uint32_t rgb) {
    const double r = Linear(rgb, 16);
    const double g = Linear(rgb, 8);
    const double b = Linear(rgb, 0);
    // sRGB to XYZ, each over D65's white.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const double fx = LabCurve(x);
    const double fy = LabCurve(y);
    const double fz = LabCurve(z);
    // White has all three curve values near 1 and comes out near (100, 0, 0); black has 4/29 in
    // each and comes out at 0.
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

} // namespace

double LabDistance(uint32_t a, uint32_t b) {
    const Lab p = ToLab(a);
    const Lab q = ToLab(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

engine::Result<void> CheckPalette(std::string_view stage, std::span<const uint32_t> colors) {
    for (size_t i = 0; i < colors.size(); ++i) {
        const double fromPaper = LabDistance(colors[i], PAPER_COLOR);
        // A distance equal to the minimum passes, and an empty palette is accepted.
        if (fromPaper < MIN_COLOR_DISTANCE) {
            return engine::Error("{}: colour {} (#{:06X}) is too close to the paper (#{:06X}): Lab "
                                 "distance {:.1f}, at least {:.0f}",
                                 stage, i, colors[i], PAPER_COLOR, fromPaper, MIN_COLOR_DISTANCE);
        }
        // Starting after i compares each pair once and never a colour with itself.
        for (size_t j = i + 1; j < colors.size(); ++j) {
            const double apart = LabDistance(colors[i], colors[j]);
            if (apart < MIN_COLOR_DISTANCE) {
                return engine::Error("{}: colours {} (#{:06X}) and {} (#{:06X}) are too alike: Lab "
                                     "distance {:.1f}, at least {:.0f}",
                                     stage, i, colors[i], j, colors[j], apart, MIN_COLOR_DISTANCE);
            }
        }
    }
    return engine::Ok();
}

} // namespace tools
