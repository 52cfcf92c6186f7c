#pragma once

#include <type_traits>

/// A spinner's turn rate about its own y axis.
struct Rotator {
    float speed = 0.0f; // degrees per second; the spinner system converts it to radians
};

static_assert(std::is_trivially_copyable_v<Rotator>);
