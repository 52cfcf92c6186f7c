#include "engine/ui/LayoutGroup.h"

#include "engine/scene/SceneObject.h"
#include "engine/ui/UiRect.h"

#include <vector>

namespace engine {

namespace {

// Where a block of this length starts in the free length, for alignment 0 (start), 1 or 2 (end).
float AlignedStart(int alignment, float free) {
    return free * 0.5f * static_cast<float>(alignment);
}

} // namespace

void LayoutGroup::OnCreate() {
    UiRect::Require(GetSceneObject());
}

void LayoutGroup::ApplyLayout() {
    UiRect& rect = UiRect::Require(GetSceneObject());
    std::vector<UiRect*> children;
    for (UiRect* child : rect.GetChildren()) {
        if (child->GetSceneObject().IsActive() && !child->GetSceneObject().IsBeingDestroyed()) {
            children.push_back(child);
        }
    }
    const glm::vec2 area = rect.GetRect().GetSize()
                           - glm::vec2(Padding.Left + Padding.Right, Padding.Top + Padding.Bottom);
    const int main = _axis == LayoutAxis::Horizontal ? 0 : 1;
    const int cross = 1 - main;
    // Alignment as (column, row) from the upper-left: 0 start, 1 centre, 2 end on each axis.
    const int alignment[2] = {static_cast<int>(ChildAlignment) % 3,
                              static_cast<int>(ChildAlignment) / 3};

    float total = Spacing * static_cast<float>(children.empty() ? 0 : children.size() - 1);
    for (const UiRect* child : children) {
        total += child->GetRect().GetSize()[main];
    }
    float along = AlignedStart(alignment[main], area[main] - total);
    for (UiRect* child : children) {
        const glm::vec2 size = child->GetRect().GetSize();
        glm::vec2 fromCorner(
            0.0f); // the child's upper-left corner, down and right from the padding
        fromCorner[main] = along;
        fromCorner[cross] = AlignedStart(alignment[cross], area[cross] - size[cross]);
        child->AnchorMin = glm::vec2(0.0f, 1.0f);
        child->AnchorMax = glm::vec2(0.0f, 1.0f);
        child->SizeDelta = size;
        const glm::vec2 corner(static_cast<float>(Padding.Left) + fromCorner.x,
                               -static_cast<float>(Padding.Top) - fromCorner.y);
        child->AnchoredPosition =
            corner + glm::vec2(size.x * child->Pivot.x, -size.y * (1.0f - child->Pivot.y));
        along += size[main] + Spacing;
    }
}

} // namespace engine
