/*
 * Checks how safe-area insets, given in screen pixels, reach a panel through three components:
 * SafeAreaAdd shifts a rect's edges, size or position, SafeAreaAddPadding changes a layout group's
 * padding, and SafeAreaView sets anchors. The fixtures build on each other: the screen gets its
 * size, then the panel is made, then a derived fixture adds a layout group or starting anchors.
 * Insets are set before a component is added, because it applies them on creation; RunFrame then
 * shows what later changes do. Screen size and insets are global state held by engine::Screen.
 */
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/LayoutGroup.h"
#include "velmora/ui/SafeAreaAdd.h"
#include "velmora/ui/SafeAreaAddPadding.h"
#include "velmora/ui/SafeAreaView.h"
#include "velmora/ui/UiRectExtension.h"

#include <gtest/gtest.h>

#include "VelmoraUiTest.h"

namespace {

using velmora::SafeAreaAdd;
using velmora::SafeAreaAddPadding;
using velmora::SafeAreaView;
using velmora::UiRectExtension;

// A phone of 1080 x 2340 pixels with a full-screen panel on an overlay canvas.
class SafeAreaTest : public testing_support::VelmoraUiTest {
protected:
    // A base constructor runs before the members of derived fixtures are initialised, so the
    // screen has its size when those members call MakePanel.
    SafeAreaTest() { engine::Screen::SetSize({1080, 2340}); }

    // The ratio of canvasUnits to the screen's pixels sets the conversion the tests expect: 540 x
    // 1170 units make one unit two pixels. Canvases are updated before the panel is made, so a
    // component that applies on creation finds the canvas already sized.
    engine::UiRect& MakePanel(glm::vec2 canvasUnits) {
        engine::Canvas& canvas = MakeCanvasOfUnits(canvasUnits);
        engine::UpdateCanvases();
        return engine::CreateUiObject(_scene, "Panel", canvas.GetUiRect(),
                                      engine::RectPlacement::Fill());
    }

    static void SetInsets(engine::SafeAreaInsets insets) {
        engine::Screen::SetSafeAreaInsets(insets);
    }
};

struct AddCase {
    const char* Name;
    glm::vec2 CanvasUnits;
    engine::SafeAreaInsets Insets;
    SafeAreaAdd::Element Rule;
    float (*Read)(const engine::UiRect&);
    float Expected; // the quantity afterwards, canvas units; it starts at 0
};

// Expected is the inset times canvas units per pixel, negative for Sub: 80 pixels stay 80 on a
// canvas of 1080 x 2340 units and become 80 * 540 / 1080 = 40 on the half-size one.
const AddCase ADD_CASES[] = {
    {"TopInsetOnACanvasOfScreenSize",
     {1080, 2340},
     {.Top = 80},
     {SafeAreaAdd::Position::Top, SafeAreaAdd::Operate::Add, SafeAreaAdd::Area::Top},
     UiRectExtension::Top,
     80},
    {"TopInsetOnAHalfSizeCanvas",
     {540, 1170},
     {.Top = 80},
     {SafeAreaAdd::Position::Top, SafeAreaAdd::Operate::Add, SafeAreaAdd::Area::Top},
     UiRectExtension::Top,
     40},
    {"HeightLessTheBottomInset",
     {1080, 2340},
     {.Bottom = 60},
     {SafeAreaAdd::Position::Height, SafeAreaAdd::Operate::Sub, SafeAreaAdd::Area::Bottom},
     UiRectExtension::Height,
     -60},
    {"LeftInsetOnAHalfSizeCanvas",
     {540, 1170},
     {.Left = 30},
     {SafeAreaAdd::Position::Left, SafeAreaAdd::Operate::Add, SafeAreaAdd::Area::Left},
     UiRectExtension::Left,
     15},
    {"RightInsetMovesX",
     {1080, 2340},
     {.Right = 25},
     {SafeAreaAdd::Position::X, SafeAreaAdd::Operate::Sub, SafeAreaAdd::Area::Right},
     UiRectExtension::X,
     -25},
};

class SafeAreaAddTable : public SafeAreaTest, public testing::WithParamInterface<AddCase> {};

TEST_P(SafeAreaAddTable, AppliesTheInsetInCanvasUnitsOnce) {
    const AddCase& c = GetParam();
    SetInsets(c.Insets);
    engine::UiRect& panel = MakePanel(c.CanvasUnits);
    panel.GetSceneObject().AddComponent<SafeAreaAdd>(std::vector{c.Rule}); // applies at once
    EXPECT_FLOAT_EQ(c.Read(panel), c.Expected);
    // An amount added anew in each frame would show here: the first row would read 240 instead of
    // 80.
    RunFrame(); // nothing changed: nothing moves
    RunFrame();
    EXPECT_FLOAT_EQ(c.Read(panel), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SafeAreaAddTable, testing::ValuesIn(ADD_CASES),
                         [](const auto& tested) { return std::string(tested.param.Name); });

TEST_F(SafeAreaTest, TopInsetMovesTheTopEdgeDownByItsPixels) {
    SetInsets({.Top = 80});
    engine::UiRect& panel = MakePanel({540, 1170});
    // Corner 1 is the upper-left one. World corners of an overlay canvas are in screen pixels with
    // y growing upwards, so the difference is taken as before minus after.
    const float topBefore = panel.GetWorldCorners()[1].y;
    panel.GetSceneObject().AddComponent<SafeAreaAdd>(std::vector<SafeAreaAdd::Element>{
        {SafeAreaAdd::Position::Top, SafeAreaAdd::Operate::Add, SafeAreaAdd::Area::Top}});
    EXPECT_FLOAT_EQ(UiRectExtension::Top(panel), 40.0f);
    EXPECT_NEAR(topBefore - panel.GetWorldCorners()[1].y, 80.0f, 1e-3f); // 40 units of 2 pixels
}

TEST_F(SafeAreaTest, ChangedInsetsReplaceTheOldOnes) {
    SetInsets({.Top = 80});
    engine::UiRect& panel = MakePanel({1080, 2340});
    panel.GetSceneObject().AddComponent<SafeAreaAdd>(std::vector<SafeAreaAdd::Element>{
        {SafeAreaAdd::Position::Top, SafeAreaAdd::Operate::Add, SafeAreaAdd::Area::Top},
        {SafeAreaAdd::Position::Top, SafeAreaAdd::Operate::Add, SafeAreaAdd::Area::Bottom}});
    EXPECT_FLOAT_EQ(UiRectExtension::Top(panel), 80.0f);
    // The new amount has to replace the 80 already applied: 0 + 30 gives 30, whereas keeping the
    // old one would give 110.
    SetInsets({.Top = 0, .Bottom = 30});
    RunFrame();
    EXPECT_FLOAT_EQ(UiRectExtension::Top(panel), 30.0f); // two rules on one edge add up
    SetInsets({});
    RunFrame();
    EXPECT_FLOAT_EQ(UiRectExtension::Top(panel), 0.0f);
    EXPECT_EQ(panel.SizeDelta, glm::vec2(0.0f)); // back to its own layout
}

TEST_F(SafeAreaTest, TurningTheScreenReappliesInTheSameFrame) {
    SetInsets({.Top = 80});
    engine::UiRect& panel = MakePanel({540, 1170});
    panel.GetSceneObject().AddComponent<SafeAreaAdd>(std::vector<SafeAreaAdd::Element>{
        {SafeAreaAdd::Position::Top, SafeAreaAdd::Operate::Add, SafeAreaAdd::Area::Top},
        {SafeAreaAdd::Position::Left, SafeAreaAdd::Operate::Add, SafeAreaAdd::Area::Left}});
    EXPECT_FLOAT_EQ(UiRectExtension::Top(panel), 40.0f);
    // Size and insets change together, and the margin moves from the top to the left. The canvases
    // are updated before the frame runs, so the component converts pixels with the turned canvas's
    // size.
    engine::Screen::SetSize({2340, 1080});
    SetInsets({.Left = 80});
    engine::UpdateCanvases(); // as the event system does before scene updates
    RunFrame();
    // The expected Left uses the root canvas's width after the turn, because the canvas's scaling
    // decides that width and the 540 units from before need not hold.
    const glm::vec2 canvas =
        engine::Canvas::FindNearest(panel.GetSceneObject())->GetRootCanvas().GetUiRect().SizeDelta;
    EXPECT_FLOAT_EQ(UiRectExtension::Top(panel), 0.0f);
    EXPECT_FLOAT_EQ(UiRectExtension::Left(panel), 80.0f * canvas.x / 2340.0f);
}

TEST_F(SafeAreaTest, WithoutACanvasItSaysSoOnceAndLeavesTheRect) {
    SetInsets({.Top = 80});
    engine::SceneObject& loose = _scene.CreateObject("Loose");
    engine::UiRect& rect = loose.AddComponent<engine::UiRect>();
    const float top = UiRectExtension::Top(rect);
    // The sink has to exist before the component is added, since the component applies at once and
    // may warn then.
    const engine::CaptureSink log;
    loose.AddComponent<SafeAreaAdd>(std::vector<SafeAreaAdd::Element>{
        {SafeAreaAdd::Position::Top, SafeAreaAdd::Operate::Add, SafeAreaAdd::Area::Top}});
    RunFrame();
    RunFrame();
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "SafeAreaAdd on 'Loose' has no UI canvas"), 1);
    EXPECT_EQ(UiRectExtension::Top(rect), top);
}

class SafeAreaPadding : public SafeAreaTest {
protected:
    // Declared before _group, whose initialiser uses it. This canvas has one unit per pixel, so
    // only rounding changes an inset on its way to the padding.
    engine::UiRect& _panel = MakePanel({1080, 2340});
    engine::LayoutGroup& _group =
        _panel.GetSceneObject().AddComponent<engine::VerticalLayoutGroup>();

    // The sides differ and none is zero, so a rule that overwrites the padding or touches the
    // wrong side is noticed.
    SafeAreaPadding() { _group.Padding = {1, 2, 3, 4}; }

    SafeAreaAddPadding& AddRule(SafeAreaAddPadding::Position position,
                                SafeAreaAddPadding::Operate operate,
                                SafeAreaAddPadding::Area area) {
        return _panel.GetSceneObject().AddComponent<SafeAreaAddPadding>(
            std::vector<SafeAreaAddPadding::Element>{{position, operate, area}});
    }
};

TEST_F(SafeAreaPadding, InsetsAreRoundedHalfToEven) {
    // An inset exactly between two integers goes to the even one: 20.5 to 20 but 21.5 to 22, where
    // rounding halves up would give 21 and 22. Sub takes the rounded amount away, so 3 becomes 3 -
    // 20 = -17.
    const struct {
        const char* Name;
        float Inset;
        SafeAreaAddPadding::Operate Operate;
        int Added;
    } cases[] = {
        {"TwentyAndAHalfToTwenty", 20.5f, SafeAreaAddPadding::Operate::Add, 20},
        {"TwentyOneAndAHalfToTwentyTwo", 21.5f, SafeAreaAddPadding::Operate::Add, 22},
        {"JustOverAHalfGoesUp", 20.51f, SafeAreaAddPadding::Operate::Add, 21},
        {"SubtractedHalf", 20.5f, SafeAreaAddPadding::Operate::Sub, -20},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set afresh, so a case does not depend on what the previous component left in the
        // padding.
        _group.Padding.Top = 3;
        SetInsets({.Top = c.Inset});
        SafeAreaAddPadding& padding =
            AddRule(SafeAreaAddPadding::Position::Top, c.Operate, SafeAreaAddPadding::Area::Top);
        EXPECT_EQ(_group.Padding.Top, 3 + c.Added);
        EXPECT_EQ(_group.Padding.Left, 1); // the other sides stay
        engine::Destroy(padding);
        engine::SceneRegistry::Get().EndFrame();
    }
}

TEST_F(SafeAreaPadding, ChangedInsetsReplaceTheOldAmount) {
    SetInsets({.Bottom = 21.5f});
    AddRule(SafeAreaAddPadding::Position::Bottom, SafeAreaAddPadding::Operate::Add,
            SafeAreaAddPadding::Area::Bottom);
    EXPECT_EQ(_group.Padding.Bottom, 4 + 22);
    // The new amount goes on top of the original 4, so the padding drops from 26 to 24. Adding to
    // the current value would give 46.
    SetInsets({.Bottom = 20.5f});
    RunFrame();
    EXPECT_EQ(_group.Padding.Bottom, 4 + 20);
    RunFrame();
    EXPECT_EQ(_group.Padding.Bottom, 4 + 20);
}

TEST_F(SafeAreaPadding, HalfSizeCanvasHalvesThePixels) {
    // A second panel on its own canvas: the conversion has to come from the canvas this panel is
    // on, not from the fixture's one-to-one canvas.
    engine::UiRect& panel = MakePanel({540, 1170});
    auto& group = panel.GetSceneObject().AddComponent<engine::HorizontalLayoutGroup>();
    SetInsets({.Left = 45.0f}); // 22.5 units: the even neighbour is 22
    panel.GetSceneObject().AddComponent<SafeAreaAddPadding>(
        std::vector<SafeAreaAddPadding::Element>{{SafeAreaAddPadding::Position::Left,
                                                  SafeAreaAddPadding::Operate::Add,
                                                  SafeAreaAddPadding::Area::Left}});
    EXPECT_EQ(group.Padding.Left, 22);
}

class SafeAreaViewTest : public SafeAreaTest {
protected:
    engine::UiRect& _panel = MakePanel({540, 1170});

    SafeAreaViewTest() {
        _panel.AnchorMin = {0.1f, 0.2f};
        _panel.AnchorMax = {0.9f, 0.8f};
    }
};

TEST_F(SafeAreaViewTest, AnchorsTakeTheSafeAreaOnTheEnabledAxes) {
    // Anchors are fractions of the screen: 108 of 1080 pixels at the left give AnchorMin.x 0.1,
    // and 117 of 2340 at the top give AnchorMax.y 1 - 0.05 = 0.95. BottomSize is the height
    // outside the safe area, top and bottom together: 117 + 234 = 351. It is in pixels, not halved
    // for the half-size canvas, and counts the margins even when the y axis is disabled.
    const struct {
        const char* Name;
        bool EnableX;
        bool EnableY;
        engine::SafeAreaInsets Insets;
        glm::vec2 AnchorMin;
        glm::vec2 AnchorMax;
        float BottomSize;
    } cases[] = {
        {"NoMargins", true, true, {}, {0, 0}, {1, 1}, 0},
        {"NotchAndBar",
         true,
         true,
         {.Left = 108, .Top = 117, .Bottom = 234},
         {0.1f, 0.1f},
         {1, 0.95f},
         351},
        {"OnlyAcross", true, false, {.Left = 108, .Top = 117}, {0.1f, 0.2f}, {1, 0.8f}, 117},
        {"OnlyUpAndDown", false, true, {.Left = 108, .Top = 117}, {0.1f, 0}, {0.9f, 0.95f}, 117},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The previous view has changed the anchors, and a disabled axis must show the starting
        // values.
        _panel.AnchorMin = {0.1f, 0.2f};
        _panel.AnchorMax = {0.9f, 0.8f};
        SetInsets(c.Insets);
        SafeAreaView& view =
            _panel.GetSceneObject().AddComponent<SafeAreaView>(c.EnableX, c.EnableY);
        EXPECT_NEAR(_panel.AnchorMin.x, c.AnchorMin.x, 1e-6f);
        EXPECT_NEAR(_panel.AnchorMin.y, c.AnchorMin.y, 1e-6f);
        EXPECT_NEAR(_panel.AnchorMax.x, c.AnchorMax.x, 1e-6f);
        EXPECT_NEAR(_panel.AnchorMax.y, c.AnchorMax.y, 1e-6f);
        EXPECT_FLOAT_EQ(SafeAreaView::BottomSize(), c.BottomSize);
        engine::Destroy(view);
        engine::SceneRegistry::Get().EndFrame();
    }
}

TEST_F(SafeAreaViewTest, CoversExactlyTheSafeAreaAndOnlyOnce) {
    SetInsets({.Left = 30, .Top = 80, .Right = 10, .Bottom = 50});
    _panel.GetSceneObject().AddComponent<SafeAreaView>(); // applies as it is created
    // The panel's offsets are zero, so the anchors alone place its corners: x from 30 to 1080 - 10
    // = 1070, y from 50 to 2340 - 80 = 2260.
    const auto corners = _panel.GetWorldCorners();
    EXPECT_NEAR(corners[0].x, 30.0f, 1e-2f);
    EXPECT_NEAR(corners[0].y, 50.0f, 1e-2f);
    EXPECT_NEAR(corners[2].x, 1070.0f, 1e-2f);
    EXPECT_NEAR(corners[2].y, 2260.0f, 1e-2f);
    SetInsets({});
    RunFrame();
    EXPECT_NEAR(_panel.GetWorldCorners()[0].x, 30.0f, 1e-2f); // not followed
}

} // namespace
