#pragma once

#include <glm/vec2.hpp>

namespace engine {

/// Insets of the screen that system bars and notches cover, in pixels.
struct SafeAreaInsets {
    float Left = 0.0f;
    float Top = 0.0f;
    float Right = 0.0f;
    float Bottom = 0.0f;

    friend bool operator==(const SafeAreaInsets&, const SafeAreaInsets&) = default;
};

/// The screen the game draws on: its size in pixels and the insets of its safe area. Here at the
/// bottom so that drawing needs no input; the window and scripted input set it. Main thread only.
class Screen {
public:
    static glm::ivec2 GetSize() { return _size; }

    static void SetSize(glm::ivec2 size) { _size = size; }

    static SafeAreaInsets GetSafeAreaInsets() { return _insets; }

    static void SetSafeAreaInsets(SafeAreaInsets insets) { _insets = insets; }

    /// Back to the phone-sized default with no insets (tests and a new run).
    static void Reset() {
        _size = DEFAULT_SIZE;
        _insets = {};
    }

    static constexpr glm::ivec2 DEFAULT_SIZE{540, 960};

private:
    static inline glm::ivec2 _size = DEFAULT_SIZE;
    static inline SafeAreaInsets _insets;
};

} // namespace engine
