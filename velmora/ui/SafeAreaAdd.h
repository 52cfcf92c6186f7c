#pragma once

#include "velmora/ui/SafeAreaRules.h"

#include <cstdint>

namespace velmora {

/// The quantity of a UI rect a SafeAreaAdd rule changes (through the UiRectExtension adder of
/// the same name).
enum class SafeAreaRectQuantity : int32_t {
    X = 0,
    Y = 1,
    Width = 2,
    Height = 3,
    Left = 4,
    Right = 5,
    Bottom = 6,
    Top = 7,
};

/// Keeps its UI rect clear of the screen's unsafe margins (notches, system bars): each rule adds
/// or subtracts one safe-area inset, converted to canvas units, to one quantity of the rect. It
/// applies when created and again in every frame in which the screen size, the safe area or the
/// root canvas's size changed; each rule first takes back what it applied last time, so the rect
/// always carries exactly the current insets on top of its own layout. Must sit below a canvas.
class SafeAreaAdd final : public SafeAreaComponent<SafeAreaRectQuantity, float> {
public:
    using SafeAreaComponent::SafeAreaComponent;

    void ApplySafeArea() override;

private:
    bool _reportedMissingCanvas = false;
};

} // namespace velmora
