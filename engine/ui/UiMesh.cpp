#include "engine/ui/UiMesh.h"

#include <cmath>

namespace engine {

namespace {

uint8_t ToChannel(float value) {
    // Written this way round so that NaN (every comparison false) becomes 0.
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 1.0f) {
        return 255;
    }
    return static_cast<uint8_t>(std::lround(value * 255.0f));
}

} // namespace

glm::u8vec4 ToColor32(glm::vec4 color) {
    return {ToChannel(color.r), ToChannel(color.g), ToChannel(color.b), ToChannel(color.a)};
}

} // namespace engine
