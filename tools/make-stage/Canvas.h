#pragma once

#include "tools/make-stage/Shape.h"

#include <cstdint>
#include <vector>

namespace tools {

/// What covers one cell of a drawn stage: bare paper, or glue meant for one of the stage's four
/// sand colours. The game only sees glue or no glue; the colour is the author's suggestion and
/// shows in the preview.
enum class Ink : uint8_t {
    Paper,
    Color0,
    Color1,
    Color2,
    Color3,
};

/// A stage picture being drawn: one ink per cell, later paints covering earlier ones.
class Canvas {
public:
    Canvas(int width, int height);

    int GetWidth() const { return _width; }

    int GetHeight() const { return _height; }

    /// A blank shape of this canvas's size, to add primitives to.
    Shape Blank() const { return Shape(_width, _height); }

    /// Covers the shape's cells with the ink; Ink::Paper scrapes the glue off them.
    void Paint(const Shape& shape, Ink ink);

    Ink At(int x, int row) const { return _inks[static_cast<size_t>(row) * _width + x]; }

    /// Every glued cell, whatever its ink.
    Shape Glued() const;

private:
    int _width;
    int _height;
    std::vector<Ink> _inks; // row-major from the top row (the paper's far edge)
};

} // namespace tools
