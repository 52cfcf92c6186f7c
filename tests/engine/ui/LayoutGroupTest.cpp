/*
 * Checks where horizontal and vertical layout groups put three children of different sizes, and
 * when a changed setting becomes visible. The fixture builds the group and its children, and each
 * test then adds the layout component through MakeGroup. Most tests call ApplyLayout directly and
 * compare world corners; the last one goes through the canvas update instead, where canvas scaling
 * also counts.
 */
#include "engine/ui/LayoutGroup.h"

#include "engine/ui/CanvasUpdate.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/support/ui/UiTestScene.h"

namespace {

using engine::TextAlignment;

// The middle row shows the arithmetic: the children and two gaps take 50 + 80 + 30 + 8 = 168 of
// 270, so half of the remaining 102 moves the start from -140 to -89. Across the row each child is
// centred on y = 5, which puts the top of the 40 high one at 25.
struct LayoutCase {
    const char* Name;
    engine::LayoutAxis Axis;
    TextAlignment Alignment;
    std::array<glm::vec2, 3> UpperLeftCorners; // of the 50 x 40, 80 x 20 and 30 x 60 children
};

// A 300 x 200 group centred on the origin, padding left 10, right 20, top 5, bottom 15, spacing 4:
// the children share 270 x 180 from (-140, 95) down and to the right.
const LayoutCase LAYOUTS[] = {
    {"RowFromTheUpperLeft",
     engine::LayoutAxis::Horizontal,
     TextAlignment::UpperLeft,
     {{{-140, 95}, {-86, 95}, {-2, 95}}}},
    {"RowInTheMiddle",
     engine::LayoutAxis::Horizontal,
     TextAlignment::MiddleCenter,
     {{{-89, 25}, {-35, 15}, {49, 35}}}},
    {"ColumnToTheLowerRight",
     engine::LayoutAxis::Vertical,
     TextAlignment::LowerRight,
     {{{80, 43}, {50, -1}, {100, -25}}}},
};

class LayoutGroupTable : public testing_support::UiSceneTest,
                         public testing::WithParamInterface<LayoutCase> {
protected:
    // Starts without a parent, so world corners can be compared with plain units around the
    // origin.
    engine::UiRect& _rect = _scene.CreateObject("group").AddComponent<engine::UiRect>();
    std::array<engine::UiRect*, 3> _children{};

    void SetUp() override {
        _rect.SizeDelta = {300.0f, 200.0f};
        const glm::vec2 sizes[] = {{50, 40}, {80, 20}, {30, 60}};
        for (size_t i = 0; i < 3; ++i) {
            _children[i] = &_scene.CreateObject("child").AddComponent<engine::UiRect>();
            _children[i]->SetParent(&_rect);
            _children[i]->SizeDelta = sizes[i];
            _children[i]->AnchoredPosition = {999.0f, -999.0f}; // wherever: the layout decides
        }
        // Placement by pivot alone would put this child's lower-left corner where the others have
        // their centre; the layout has to allow for each child's own pivot.
        _children[1]->Pivot = {0.0f, 0.0f}; // the pivot does not move a child either
    }

    // Adds a new component to the group object at each call, so a test calls it once. The cast
    // gives both branches of the conditional a common type, as the two group classes are otherwise
    // unrelated operands.
    engine::LayoutGroup& MakeGroup(engine::LayoutAxis axis) {
        engine::SceneObject& object = _rect.GetSceneObject();
        engine::LayoutGroup& group = axis == engine::LayoutAxis::Horizontal
                                         ? static_cast<engine::LayoutGroup&>(
                                             object.AddComponent<engine::HorizontalLayoutGroup>())
                                         : object.AddComponent<engine::VerticalLayoutGroup>();
        // The order is left, right, top, bottom, leaving x from -140 to 130 and y from -85 to 95.
        group.Padding = {10, 20, 5, 15};
        group.Spacing = 4.0f;
        return group;
    }
};

TEST_P(LayoutGroupTable, LinesUpTheChildrenInsideThePadding) {
    engine::LayoutGroup& group = MakeGroup(GetParam().Axis);
    group.ChildAlignment = GetParam().Alignment;
    group.ApplyLayout();
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Corner 1 is the upper-left one; the corners run clockwise from the lower left.
        const glm::vec2 upperLeft(_children[i]->GetWorldCorners()[1]);
        EXPECT_NEAR(upperLeft.x, GetParam().UpperLeftCorners[i].x, 1e-4f);
        EXPECT_NEAR(upperLeft.y, GetParam().UpperLeftCorners[i].y, 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LayoutGroupTable, testing::ValuesIn(LAYOUTS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

// A plain TEST_F on a parameterised fixture works as long as neither the test nor SetUp calls
// GetParam, which has no value here.
TEST_F(LayoutGroupTable, InactiveChildrenTakeNoPlace) {
    engine::LayoutGroup& group = MakeGroup(engine::LayoutAxis::Horizontal);
    _children[0]->GetSceneObject().SetActive(false);
    group.ApplyLayout();
    // The second child takes the very start of the row; had the inactive one kept its 50 units and
    // the gap, it would begin at -86.
    EXPECT_EQ(glm::vec2(_children[1]->GetWorldCorners()[1]), glm::vec2(-140.0f, 95.0f));
}

TEST_F(LayoutGroupTable, ChangedPaddingShowsAtTheNextCanvasUpdate) {
    engine::Canvas& canvas = MakeCanvas();
    _rect.SetParent(&canvas.GetUiRect());
    engine::LayoutGroup& group = MakeGroup(engine::LayoutAxis::Horizontal);
    // Lays the children out once, so that the difference measured below comes from the padding
    // alone and not from their first placement.
    engine::UpdateCanvases();
    const glm::vec3 before = _children[0]->GetWorldCorners()[1];
    // The row starts at the left edge of the padding, so it moves by the whole 7 units. A centred
    // row would move by only 3.5, since the padding also narrows the space.
    group.Padding.Left += 7;
    engine::UpdateCanvases();
    const glm::vec3 after = _children[0]->GetWorldCorners()[1];
    EXPECT_NEAR(after.x - before.x, 14.0f, 1e-3f); // 7 units at 2 pixels each
    EXPECT_NEAR(after.y, before.y, 1e-3f);
}

} // namespace
