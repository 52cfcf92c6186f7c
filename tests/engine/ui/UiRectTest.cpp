/*
 * Checks how a UI rectangle turns anchors, pivot, position and size into world corners, and how
 * the parent and child tree behaves. The placement tests run once for each row of a table against
 * a fixed 400 x 200 parent, first reading the corners and then moving them through the offset and
 * local position setters. The hierarchy tests build their own small trees to cover inherited
 * transforms, sibling order, reparenting, activity and destruction. Destruction is checked only
 * after the registry's EndFrame has run.
 */
#include "engine/ui/UiRect.h"

#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "tests/support/ui/UiTestScene.h"

namespace {

using engine::UiRect;

// Rotation and anchor fractions leave small float errors, so corners are compared within this
// distance and not for equality.
constexpr float TOLERANCE = 1e-4f;

void ExpectNear(glm::vec2 actual, glm::vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, TOLERANCE);
    EXPECT_NEAR(actual.y, expected.y, TOLERANCE);
}

// The size is the anchor span plus SizeDelta, and the pivot sits at its fraction of the anchor
// span plus AnchoredPosition. For StretchedWithMargins the span is 400 x 200, so the size is 380 x
// 160 and the pivot lies at (5, 0). Half the size to either side gives (-185, -80) and (195, 80).
struct PlacementCase {
    const char* Name;
    glm::vec2 AnchorMin;
    glm::vec2 AnchorMax;
    glm::vec2 Pivot;
    glm::vec2 AnchoredPosition;
    glm::vec2 SizeDelta;
    glm::vec2 LowerLeft; // world corners, inside a 400 x 200 parent centred on the origin
    glm::vec2 UpperRight;
};

const PlacementCase PLACEMENTS[] = {
    {"FixedSizeAtCentre",
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0, 0},
     {100, 50},
     {-50, -25},
     {50, 25}},
    {"PivotAtUpperLeftCorner", {0, 1}, {0, 1}, {0, 1}, {10, -20}, {100, 50}, {-190, 30}, {-90, 80}},
    {"StretchedWithMargins",
     {0, 0},
     {1, 1},
     {0.5f, 0.5f},
     {5, 0},
     {-20, -40},
     {-185, -80},
     {195, 80}},
    {"StretchedAlongTheBottom",
     {0, 0},
     {1, 0},
     {0.5f, 0},
     {0, 10},
     {0, 30},
     {-200, -90},
     {200, -60}},
    {"PivotAtLowerRight",
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {1, 0},
     {0, 0},
     {100, 50},
     {-100, 0},
     {0, 50}},
};

class UiRectPlacement : public testing_support::UiSceneTest,
                        public testing::WithParamInterface<PlacementCase> {
protected:
    UiRect& _parent = _scene.CreateObject("parent").AddComponent<UiRect>();
    UiRect& _child = _scene.CreateObject("child").AddComponent<UiRect>();

    // Reads the table row, so this fixture serves only TEST_P; tests without a row use
    // UiRectHierarchy. The parent has its size and the link is made before the child's fields are
    // set.
    void SetUp() override {
        _parent.SizeDelta = {400.0f, 200.0f};
        _child.SetParent(&_parent);
        const PlacementCase& c = GetParam();
        _child.AnchorMin = c.AnchorMin;
        _child.AnchorMax = c.AnchorMax;
        _child.Pivot = c.Pivot;
        _child.AnchoredPosition = c.AnchoredPosition;
        _child.SizeDelta = c.SizeDelta;
    }
};

TEST_P(UiRectPlacement, CornersFollowAnchorsPivotAndSize) {
    // The corners come as lower left, upper left, upper right, lower right. The table holds only
    // the two diagonal ones, and the other two are put together from their coordinates.
    const auto corners = _child.GetWorldCorners();
    ExpectNear(glm::vec2(corners[0]), GetParam().LowerLeft);
    ExpectNear(glm::vec2(corners[2]), GetParam().UpperRight);
    ExpectNear(glm::vec2(corners[1]), {GetParam().LowerLeft.x, GetParam().UpperRight.y});
    ExpectNear(glm::vec2(corners[3]), {GetParam().UpperRight.x, GetParam().LowerLeft.y});
}

// Holding the opposite corner still takes a change of both size and position. For
// FixedSizeAtCentre the new upper right is (-7, 3) against a lower left of (-50, -25), so the size
// becomes 43 x 28 and the centre moves to (-28.5, -11).
TEST_P(UiRectPlacement, OffsetMaxMovesOnlyTheUpperRightCorner) {
    const glm::vec2 lowerLeft(_child.GetWorldCorners()[0]);
    // The parent's lower-left corner plus the anchor's fraction of its size, which is the point
    // the offset is measured from.
    const glm::vec2 anchorHigh =
        glm::vec2(-200.0f, -100.0f) + glm::vec2(400, 200) * GetParam().AnchorMax;
    _child.SetOffsetMax({-7.0f, 3.0f});
    ExpectNear(glm::vec2(_child.GetWorldCorners()[0]), lowerLeft);
    // The corner is expected there even when it passes the fixed one: for PivotAtUpperLeftCorner
    // it lands at x = -207, left of the lower-left corner at -190, so the width has to be allowed
    // to turn negative.
    ExpectNear(glm::vec2(_child.GetWorldCorners()[2]), anchorHigh + glm::vec2(-7.0f, 3.0f));
}

TEST_P(UiRectPlacement, OffsetMinMovesOnlyTheLowerLeftCorner) {
    const glm::vec2 upperRight(_child.GetWorldCorners()[2]);
    const glm::vec2 anchorLow =
        glm::vec2(-200.0f, -100.0f) + glm::vec2(400, 200) * GetParam().AnchorMin;
    // Measured from the lower anchor. For FixedSizeAtCentre the corner goes to (4, -6) while (50,
    // 25) stays, leaving 46 x 31.
    _child.SetOffsetMin({4.0f, -6.0f});
    ExpectNear(glm::vec2(_child.GetWorldCorners()[2]), upperRight);
    ExpectNear(glm::vec2(_child.GetWorldCorners()[0]), anchorLow + glm::vec2(4.0f, -6.0f));
}

// The local position counts from the parent's pivot, here the world origin, and not from the
// anchors. With the anchors at the upper-left corner (-200, 100), reaching (30, -40) takes an
// anchored position of (230, -140).
TEST_P(UiRectPlacement, LocalPositionPlacesThePivotInTheParent) {
    _child.SetLocalPosition({30.0f, -40.0f, 0.0f});
    // Recovers the pivot from the corner and the size, so the same check holds for stretched and
    // fixed rectangles.
    const glm::vec2 pivotWorld =
        glm::vec2(_child.GetWorldCorners()[0]) + GetParam().Pivot * _child.GetRect().GetSize();
    ExpectNear(pivotWorld, {30.0f, -40.0f});
}

INSTANTIATE_TEST_SUITE_P(Table, UiRectPlacement, testing::ValuesIn(PLACEMENTS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

using UiRectHierarchy = testing_support::UiSceneTest;

// Scale applies first, then rotation, then the parent's position; another order would give another
// corner.
TEST_F(UiRectHierarchy, ParentScaleAndRotationCarryToChildren) {
    UiRect& parent = _scene.CreateObject("parent").AddComponent<UiRect>();
    parent.SizeDelta = {400.0f, 200.0f};
    parent.LocalScale = {2.0f, 2.0f, 1.0f};
    parent.LocalRotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    parent.AnchoredPosition = {1000.0f, 0.0f};
    UiRect& child = _scene.CreateObject("child").AddComponent<UiRect>();
    child.SetParent(&parent);
    child.SizeDelta = {100.0f, 50.0f};
    child.AnchoredPosition = {10.0f, 0.0f};
    // Local lower-left (-40, -25), doubled to (-80, -50), turned a quarter left to (50, -80).
    ExpectNear(glm::vec2(child.GetWorldCorners()[0]), {1050.0f, -80.0f});
    // The inverse ends in the child's own space, whose origin is its pivot, hence -50 and not the
    // -40 seen from the parent.
    ExpectNear(glm::vec2(child.InverseTransformPoint({1050.0f, -80.0f, 0.0f})), {-50.0f, -25.0f});
}

TEST_F(UiRectHierarchy, SiblingIndexOrdersChildren) {
    UiRect& parent = _scene.CreateObject("parent").AddComponent<UiRect>();
    UiRect* children[3];
    // The loop variable is a reference to the array slot, so the assignment fills the array.
    for (auto*& child : children) {
        child = &_scene.CreateObject("c").AddComponent<UiRect>();
        child->SetParent(&parent);
    }
    // From 0, 1, 2 the first call gives 2, 0, 1 and the second 2, 1, 0. The other siblings close
    // up and keep their relative order.
    children[2]->SetSiblingIndex(0);
    children[0]->SetSiblingIndex(99); // clamped: last
    ASSERT_EQ(parent.GetChildren().size(), 3u);
    EXPECT_EQ(parent.GetChildren()[0], children[2]);
    EXPECT_EQ(parent.GetChildren()[1], children[1]);
    EXPECT_EQ(parent.GetChildren()[2], children[0]);
    EXPECT_EQ(children[0]->GetSiblingIndex(), 2);
}

TEST_F(UiRectHierarchy, ReparentingMovesTheRectBetweenChildLists) {
    UiRect& first = _scene.CreateObject("first").AddComponent<UiRect>();
    UiRect& second = _scene.CreateObject("second").AddComponent<UiRect>();
    UiRect& child = _scene.CreateObject("child").AddComponent<UiRect>();
    child.SetParent(&first);
    // Moves straight from one parent to the other without detaching first, so SetParent has to
    // take the child out of the old list itself.
    child.SetParent(&second);
    EXPECT_TRUE(first.GetChildren().empty());
    ASSERT_EQ(second.GetChildren().size(), 1u);
    EXPECT_EQ(child.GetParent(), &second);
}

TEST_F(UiRectHierarchy, AnInactiveAncestorMakesTheBranchInactive) {
    UiRect& top = _scene.CreateObject("top").AddComponent<UiRect>();
    UiRect& middle = _scene.CreateObject("middle").AddComponent<UiRect>();
    UiRect& leaf = _scene.CreateObject("leaf").AddComponent<UiRect>();
    middle.SetParent(&top);
    leaf.SetParent(&middle);
    // Only the top object is switched. The leaf's answer has to follow its ancestors, and it
    // returns to active without being touched.
    top.GetSceneObject().SetActive(false);
    EXPECT_FALSE(leaf.IsActiveInHierarchy());
    top.GetSceneObject().SetActive(true);
    EXPECT_TRUE(leaf.IsActiveInHierarchy());
}

TEST_F(UiRectHierarchy, DestroyingAParentDestroysItsChildren) {
    UiRect& parent = _scene.CreateObject("parent").AddComponent<UiRect>();
    UiRect& child = _scene.CreateObject("child").AddComponent<UiRect>();
    UiRect& grandchild = _scene.CreateObject("grandchild").AddComponent<UiRect>();
    child.SetParent(&parent);
    grandchild.SetParent(&child);
    // Taken before the destruction, because the plain references must not be used once the objects
    // are gone; the Ref can still be asked whether its target lives.
    const engine::Ref<engine::SceneObject> grandchildObject(grandchild.GetSceneObject());
    engine::Destroy(parent.GetSceneObject());
    engine::SceneRegistry::Get().EndFrame();
    EXPECT_FALSE(grandchildObject.IsAlive());
    // An empty scene shows that the parent and the child went too, not just the grandchild.
    EXPECT_TRUE(_scene.GetObjects().empty());
}

TEST_F(UiRectHierarchy, DestroyingAChildLeavesTheParentsListClean) {
    UiRect& parent = _scene.CreateObject("parent").AddComponent<UiRect>();
    UiRect& child = _scene.CreateObject("child").AddComponent<UiRect>();
    child.SetParent(&parent);
    engine::Destroy(child.GetSceneObject());
    engine::SceneRegistry::Get().EndFrame();
    // The list holds pointers, so an entry left behind would point at a destroyed rectangle.
    EXPECT_TRUE(parent.GetChildren().empty());
}

#if defined(SANDPAPER_ASSERTS)
using UiRectHierarchyDeathTest = testing_support::UiSceneTest;

TEST_F(UiRectHierarchyDeathTest, RefusesToBecomeItsOwnDescendant) {
    // In this style the death test starts the test program afresh for the statement that dies,
    // instead of continuing in a forked copy, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    UiRect& parent = _scene.CreateObject("parent").AddComponent<UiRect>();
    UiRect& child = _scene.CreateObject("child").AddComponent<UiRect>();
    child.SetParent(&parent);
    // The text is matched against what the dying process writes to stderr, so it has to stay in
    // step with the assertion's message.
    EXPECT_DEATH(parent.SetParent(&child), "child of itself or of its own descendant");
}
#endif

} // namespace
