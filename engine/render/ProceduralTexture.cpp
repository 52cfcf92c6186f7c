/*
 * Computes a paper-like picture pixel by pixel from four layers of value noise. MakePaperImage
 * fills four lattices of random values from one seeded generator, samples them at each pixel, and
 * turns their sum into a small brightness change of a fixed base colour. The lattices draw from
 * the same generator in turn, so their order and sizes are part of what a seed means.
 */
#include "engine/render/ProceduralTexture.h"

#include "engine/core/Random.h"

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

namespace {

// Value noise on a wrapping lattice, so the picture tiles.
class TilingNoise {
public:
    TilingNoise(int cells, RandomGenerator& random)
        : _cells(cells)
        , _values(static_cast<size_t>(cells) * cells) {
        for (float& value : _values) {
            value = random.NextFloat();
        }
    }

    // Blends the four lattice values around the point, first across and then down. Lattice indices
    // wrap, so u = 1 reads the same values as u = 0.
    float At(float u, float v) const {
        const float x = u * static_cast<float>(_cells);
        const float y = v * static_cast<float>(_cells);
        const int x0 = static_cast<int>(std::floor(x));
        const int y0 = static_cast<int>(std::floor(y));
        const float fx = Smooth(x - static_cast<float>(x0));
        const float fy = Smooth(y - static_cast<float>(y0));
        const float top = glm::mix(Value(x0, y0), Value(x0 + 1, y0), fx);
        const float bottom = glm::mix(Value(x0, y0 + 1), Value(x0 + 1, y0 + 1), fx);
        return glm::mix(top, bottom, fy);
    }

private:
    // Has slope zero at 0 and 1, so neighbouring cells join without visible creases.
    static float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

    float Value(int x, int y) const {
        // The remainder of a negative number is negative in C++, hence the second step: with 4
        // cells, -1 becomes 3 and 4 becomes 0.
        const int wrappedX = ((x % _cells) + _cells) % _cells;
        const int wrappedY = ((y % _cells) + _cells) % _cells;
        return _values[static_cast<size_t>(wrappedY) * _cells + wrappedX];
    }

    int _cells;
    std::vector<float> _values;
};

uint8_t ToByte(float value) {
    // Adding a half rounds to nearest: 0.95 gives 242.75, stored as 242. Clamping first keeps the
    // cast in range.
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace

Image MakePaperImage(int size, uint64_t seed) {
    RandomGenerator random(seed);
    // This lattice takes 16 values from the generator, the next ones 256, 4096 and 16384.
    // Reordering them changes the picture for every seed.
    const TilingNoise broad(4, random);
    const TilingNoise medium(16, random);
    const TilingNoise fine(64, random);
    const TilingNoise fibres(128, random);
    const glm::vec3 paper{0.95f, 0.93f, 0.88f};
    Image image = Image::Filled(size, size, {0, 0, 0, 255});
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(size);
            const float v = static_cast<float>(y) / static_cast<float>(size);
            // Fibres: noise stretched along one direction, then sharpened a little.
            const float fibre = fibres.At(u * 0.25f, v);
            // Subtracting 0.5 centres each layer, so it lightens as much as it darkens. The fibre
            // term only darkens: it is zero up to 0.55 and takes off about 3% at a noise value of
            // 1.
            const float shade = 0.035f * (broad.At(u, v) - 0.5f) + 0.03f * (medium.At(u, v) - 0.5f)
                                + 0.025f * (fine.At(u, v) - 0.5f)
                                - 0.03f * std::pow(std::max(fibre - 0.55f, 0.0f) * 2.2f, 2.0f);
            const glm::vec3 color = paper * (1.0f + shade);
            image.Set(x, y, {ToByte(color.r), ToByte(color.g), ToByte(color.b), 255});
        }
    }
    return image;
}

} // namespace engine
