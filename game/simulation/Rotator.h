#pragma once

#include <type_traits>

namespace game {

/// A spinner's turn rate about its own y axis.
struct Rotator {
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "Rotator";

    float speed = 0.0f; // degrees per second; the spinner system converts it to radians
};

static_assert(std::is_trivially_copyable_v<Rotator>);

} // namespace game
