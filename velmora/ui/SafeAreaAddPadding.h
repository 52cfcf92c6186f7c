#pragma once

#include "engine/scene/Object.h"
#include "velmora/ui/SafeAreaRules.h"

#include <cstdint>

namespace engine {
class LayoutGroup;
} // namespace engine

namespace velmora {

/// The padding side of a layout group a SafeAreaAddPadding rule changes.
enum class SafeAreaPaddingSide : int32_t {
    Left = 0,
    Right = 1,
    Bottom = 2,
    Top = 3,
};

/// Keeps a layout group's content clear of the screen's unsafe margins: each rule adds or
/// subtracts one safe-area inset, in canvas units rounded to whole units (halves to even), to one
/// side of the padding of the layout group on the same object. It follows changes like
/// SafeAreaAdd, taking back each rule's last amount first. It asks for no relayout: the layout
/// runs at the next canvas update. Must sit below a canvas, beside a layout group.
class SafeAreaAddPadding final : public SafeAreaComponent<SafeAreaPaddingSide, int32_t> {
public:
    using SafeAreaComponent::SafeAreaComponent;

    void ApplySafeArea() override;

private:
    engine::Ref<engine::LayoutGroup> _layoutGroup;
    bool _reportedMissingParts = false;
};

} // namespace velmora
