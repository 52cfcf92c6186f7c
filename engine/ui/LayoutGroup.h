#pragma once

#include "engine/scene/Component.h"
#include "engine/ui/UiText.h"

namespace engine {

class UiRect;

/// Space kept clear inside a layout group's rect, in whole canvas units.
struct UiPadding {
    int Left = 0;
    int Right = 0;
    int Top = 0;
    int Bottom = 0;

    friend bool operator==(const UiPadding&, const UiPadding&) = default;
};

enum class LayoutAxis {
    Horizontal,
    Vertical,
};

/// Lines up the active children of its rect in a row or a column inside the padding, each at its
/// current size, spaced apart and aligned as a block. Children are anchored to the group's
/// upper-left corner by the layout. The layout runs whenever canvases update (before pointer
/// events and before drawing), so changes to Padding or Spacing show from then on.
class LayoutGroup : public Component {
public:
    UiPadding Padding;
    float Spacing = 0.0f; // canvas units between neighbours
    TextAlignment ChildAlignment = TextAlignment::UpperLeft;

    LayoutAxis GetAxis() const { return _axis; }

    /// Places the children now.
    void ApplyLayout();

protected:
    explicit LayoutGroup(LayoutAxis axis)
        : _axis(axis) {}

    void OnCreate() override;

private:
    LayoutAxis _axis;
};

/// Children side by side, left to right.
class HorizontalLayoutGroup final : public LayoutGroup {
public:
    HorizontalLayoutGroup()
        : LayoutGroup(LayoutAxis::Horizontal) {}
};

/// Children one below the other, top to bottom.
class VerticalLayoutGroup final : public LayoutGroup {
public:
    VerticalLayoutGroup()
        : LayoutGroup(LayoutAxis::Vertical) {}
};

} // namespace engine
