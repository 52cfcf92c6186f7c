#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "velmora/ui/SafeAreaRules.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {
class LayoutGroup;
} // namespace engine

namespace velmora {

/// Keeps a layout group's content clear of the screen's unsafe margins: each rule adds or
/// subtracts one safe-area inset, in canvas units rounded to whole units (halves to even), to one
/// side of the padding of the layout group on the same object. It follows changes like
/// SafeAreaAdd, taking back each rule's last amount first. It asks for no relayout: the layout
/// runs at the next canvas update. Must sit below a canvas, beside a layout group.
class SafeAreaAddPadding final : public engine::Component {
public:
    /// The padding side a rule changes.
    enum class Position : int32_t {
        Left = 0,
        Right = 1,
        Bottom = 2,
        Top = 3,
    };

    using Operate = SafeAreaOperate;
    using Area = SafeAreaSide;
    using Element = SafeAreaRule<Position, int32_t>;

    SafeAreaAddPadding() = default;

    /// With its rules, so that the application at creation already uses them.
    explicit SafeAreaAddPadding(std::vector<Element> elements)
        : Elements(std::move(elements)) {}

    std::vector<Element> Elements; // applied in order

    /// Applies the rules if the screen, the safe area or the canvas size changed since last time.
    void ApplySafeArea();

protected:
    void OnCreate() override { ApplySafeArea(); }

    void OnUpdate() override { ApplySafeArea(); }

private:
    SafeAreaWatch _watch;
    engine::Ref<engine::LayoutGroup> _layoutGroup;
    bool _reportedMissingParts = false;
};

} // namespace velmora
