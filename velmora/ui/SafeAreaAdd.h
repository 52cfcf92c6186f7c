#pragma once

#include "engine/scene/Component.h"
#include "velmora/ui/SafeAreaRules.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace velmora {

/// Keeps its UI rect clear of the screen's unsafe margins (notches, system bars): each rule adds
/// or subtracts one safe-area inset, converted to canvas units, to one quantity of the rect. It
/// applies when created and again in every frame in which the screen size, the safe area or the
/// root canvas's size changed; each rule first takes back what it applied last time, so the rect
/// always carries exactly the current insets on top of its own layout. Must sit below a canvas.
class SafeAreaAdd final : public engine::Component {
public:
    /// The quantity a rule changes (through the UiRectExtension adder of the same name).
    enum class Position : int32_t {
        X = 0,
        Y = 1,
        Width = 2,
        Height = 3,
        Left = 4,
        Right = 5,
        Bottom = 6,
        Top = 7,
    };

    using Operate = SafeAreaOperate;
    using Area = SafeAreaSide;
    using Element = SafeAreaRule<Position, float>;

    SafeAreaAdd() = default;

    /// With its rules, so that the application at creation already uses them.
    explicit SafeAreaAdd(std::vector<Element> elements)
        : Elements(std::move(elements)) {}

    std::vector<Element> Elements; // applied in order

    /// Applies the rules if the screen, the safe area or the canvas size changed since last time.
    void ApplySafeArea();

protected:
    void OnCreate() override { ApplySafeArea(); }

    void OnUpdate() override { ApplySafeArea(); }

private:
    SafeAreaWatch _watch;
    bool _reportedMissingCanvas = false;
};

} // namespace velmora
