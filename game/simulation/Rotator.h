#pragma once

#include <type_traits>

namespace game {

/// A spinner's turn rate about its own y axis.
struct Rotator {
    static constexpr const char* SAVED_NAME = "Rotator"; // as boards saved it before the namespace

    float speed = 0.0f; // degrees per second; the spinner system converts it to radians
};

static_assert(std::is_trivially_copyable_v<Rotator>);

} // namespace game
