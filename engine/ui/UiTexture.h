#pragma once

#include <cstdint>

namespace engine {

/// A texture as the UI knows it: an id that the renderer hands out and resolves when it draws. The
/// UI never touches pixels. An id the renderer no longer knows is drawn as its white placeholder.
struct UiTexture {
    static constexpr uint64_t NONE_ID = 0;
    static constexpr uint64_t WHITE_ID = ~uint64_t{0};

    uint64_t Id = NONE_ID;

    /// The renderer's shared plain white texture: a graphic without a texture draws with it.
    static constexpr UiTexture White() { return {WHITE_ID}; }

    bool IsSet() const { return Id != NONE_ID; }

    friend bool operator==(UiTexture, UiTexture) = default;
};

} // namespace engine
