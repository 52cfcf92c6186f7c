#pragma once

#include "engine/ui/UiTexture.h"

#include <glm/vec2.hpp>

namespace engine {

/// One glyph of a font atlas. Lengths are pixels at the font's own size, y up.
struct UiGlyph {
    glm::vec2 QuadMin{0.0f}; // the glyph's box, relative to the pen on the baseline
    glm::vec2 QuadMax{0.0f};
    glm::vec2 UvMin{0.0f}; // the box's place in the atlas, (0, 0) lower-left
    glm::vec2 UvMax{0.0f};
    float Advance = 0.0f; // how far the pen moves after the glyph
};

/// A font baked into an atlas texture at one pixel size; texts scale it to their font size. The
/// renderer makes and owns fonts, for longer than any text that uses them.
class IUiFont {
public:
    virtual ~IUiFont() = default;

    /// The size the metrics are measured at, in pixels.
    virtual float GetPixelSize() const = 0;

    /// From the baseline up to the top of the tallest glyphs (positive).
    virtual float GetAscent() const = 0;

    /// From the baseline down to the bottom of the lowest glyphs (negative).
    virtual float GetDescent() const = 0;

    /// Extra space between one line's descent and the next line's ascent.
    virtual float GetLineGap() const = 0;

    /// The glyph of the code point, or null when the atlas lacks it.
    virtual const UiGlyph* FindGlyph(char32_t codePoint) const = 0;

    virtual UiTexture GetTexture() const = 0;
};

} // namespace engine
