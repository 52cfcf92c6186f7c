/*
 * Keeps a stage picture as one ink per cell and reads the glued cells back as a shape. A later
 * Paint overwrites an earlier one, so the order of calls decides the picture.
 */
#include "tools/make-stage/Canvas.h"

namespace tools {

Canvas::Canvas(int width, int height)
    : _width(width)
    , _height(height)
    , _inks(static_cast<size_t>(width) * static_cast<size_t>(height), Ink::Paper) {}

void Canvas::Paint(const Shape& shape, Ink ink) {
    // Loops over the canvas, not the shape, so each index stays inside _inks.
    for (int row = 0; row < _height; ++row) {
        for (int x = 0; x < _width; ++x) {
            if (shape.Has(x, row)) {
                _inks[static_cast<size_t>(row) * _width + x] = ink;
            }
        }
    }
}

Shape Canvas::Glued() const {
    Shape glued(_width, _height);
    for (int row = 0; row < _height; ++row) {
        for (int x = 0; x < _width; ++x) {
            if (At(x, row) != Ink::Paper) {
                glued.AddCell(x, row);
            }
        }
    }
    return glued;
}

} // namespace tools
