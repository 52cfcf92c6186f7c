/*
 * Sends pointer phases, window events and scripted clicks into the event system and compares the
 * exact sequence of callbacks in a shared journal. Recorders on UI objects append entries such as
 * A:down, while the button row counts published clicks separately, so the two can be checked
 * against each other. A press stays with the object that took it until it ends, even when the
 * pointer moves elsewhere. Process takes window pixels with y down, whereas HandlePointer and Tap
 * take screen pixels with y up. A second fixture repeats the hit tests through a camera.
 */
#include "engine/ui/EventSystem.h"

#include "engine/core/Log.h"
#include "engine/ui/UiGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ui/UiTestScene.h"

namespace {

using engine::PointerPhase;
using engine::RectPlacement;
using Journal = std::vector<std::string>;

// Button centres of the row, in screen pixels (2 pixels per canvas unit).
constexpr glm::vec2 AT_A{240.0f, 960.0f};
constexpr glm::vec2 AT_B{540.0f, 960.0f};
constexpr glm::vec2 AT_C{840.0f, 960.0f};

class EventSystemTest : public testing_support::UiSceneTest {
protected:
    // Built before _root, which refers to the row's canvas; members initialise in declaration
    // order.
    testing_support::ButtonRow _row = testing_support::BuildButtonRow(_scene, _journal);
    engine::UiRect& _root = _row.Canvas->GetUiRect();

    // A recorder over the whole screen, drawn before (beneath) everything made after it.
    testing_support::PointerRecorder& MakeBoard() {
        testing_support::PointerRecorder& board = MakeTarget("Board", _root, RectPlacement::Fill());
        // New targets land on top of their siblings, so without this the board would cover the
        // buttons and take their presses.
        board.GetSceneObject().GetComponent<engine::UiRect>()->SetSiblingIndex(0);
        return board;
    }
};

TEST_F(EventSystemTest, TapReachesTheButtonUnderThePointer) {
    // The hit near C's edge is 99 pixels from its centre on both axes. The misses are 150 pixels
    // from A and B, halfway between them, and 140 pixels above B.
    const struct {
        const char* Name;
        glm::vec2 At;
        Journal Expected;
        std::vector<int> Clicks;
    } cases[] = {
        {"A", AT_A, {"A:down", "A:up", "A:click"}, {1, 0, 0}},
        {"B", AT_B, {"B:down", "B:up", "B:click"}, {0, 1, 0}},
        {"CNearItsEdge", {939.0f, 1059.0f}, {"C:down", "C:up", "C:click"}, {0, 0, 1}},
        {"GapBetweenButtons", {390.0f, 960.0f}, {}, {0, 0, 0}},
        {"AboveTheRow", {540.0f, 1100.0f}, {}, {0, 0, 0}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Journal and click counts carry over between cases, so both are reset before each tap.
        _journal.clear();
        _row.Clicks.assign(3, 0);
        Tap(c.At);
        EXPECT_EQ(_journal, c.Expected);
        EXPECT_EQ(_row.Clicks, c.Clicks);
    }
}

TEST_F(EventSystemTest, LaterInDrawOrderIsOnTop) {
    MakeTarget("Under", _root, RectPlacement::Fill());
    testing_support::PointerRecorder& over = MakeTarget("Over", _root, RectPlacement::Fill());
    Tap(AT_B);
    EXPECT_EQ(_journal, (Journal{"Over:down", "Over:up", "Over:click"}));
    _journal.clear();
    // Moves Over beneath Under. Its new child goes down with it, because a subtree is drawn at its
    // parent's place among the siblings; being made last doesn't lift Child above Under.
    over.GetSceneObject().GetComponent<engine::UiRect>()->SetSiblingIndex(0);
    MakeTarget("Child", *over.GetSceneObject().GetComponent<engine::UiRect>(),
               RectPlacement::Fill());
    Tap({10.0f, 10.0f});
    EXPECT_EQ(_journal, (Journal{"Under:down", "Under:up", "Under:click"}));
}

TEST_F(EventSystemTest, ChildDrawsOverItsParent) {
    testing_support::PointerRecorder& parent = MakeTarget("Parent", _root, RectPlacement::Fill());
    // Anchor and pivot are both the lower-left corner, so the child spans 100 to 300 pixels on
    // each axis. The first tap falls exactly on its corner, which counts as inside; the second
    // lands on the parent alone.
    MakeTarget("Child", *parent.GetSceneObject().GetComponent<engine::UiRect>(),
               RectPlacement::At({0.0f, 0.0f}, {50.0f, 50.0f}, {100.0f, 100.0f}));
    Tap({100.0f, 100.0f});
    Tap({1000.0f, 1800.0f});
    EXPECT_EQ(_journal, (Journal{"Child:down", "Child:up", "Child:click", "Parent:down",
                                 "Parent:up", "Parent:click"}));
}

TEST_F(EventSystemTest, WhatCatchesNoRaycastsLetsThePressThrough) {
    const struct {
        const char* Name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*Switch)(engine::SceneObject& cover);
    } cases[] = {
        {"NotARaycastTarget",
         [](engine::SceneObject& cover) {
             cover.GetComponent<engine::Graphic>()->RaycastTarget = false;
         }},
        {"GroupBlocksNoRaycasts",
         [](engine::SceneObject& cover) {
             cover.AddComponent<engine::UiGroup>().BlocksRaycasts = false;
         }},
        {"GroupFullyTransparent",
         [](engine::SceneObject& cover) {
             cover.AddComponent<engine::UiGroup>().Alpha = 0.0f;
         }},
        {"CoverInactive",
         [](engine::SceneObject& cover) {
             cover.SetActive(false);
         }},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        _journal.clear();
        // Made last, so it lies over the buttons and would take the tap if the switch had no
        // effect.
        testing_support::PointerRecorder& cover = MakeTarget("Cover", _root, RectPlacement::Fill());
        c.Switch(cover.GetSceneObject());
        Tap(AT_B);
        EXPECT_EQ(_journal, (Journal{"B:down", "B:up", "B:click"}));
        // The cover has to be gone before the next case, or two covers would be stacked and a
        // failure couldn't be tied to one switch.
        engine::Destroy(cover.GetSceneObject());
        engine::SceneRegistry::Get().EndFrame();
    }
}

TEST_F(EventSystemTest, GraphicWithoutHandlersShieldsWhatLiesBeneath) {
    // The panel is the topmost hit but neither it nor its ancestors handle pointers. The press
    // ends there and isn't passed on to button B underneath.
    engine::CreateImage(_scene, "Panel", _root, RectPlacement::Fill(), glm::vec4(1.0f));
    Tap(AT_B);
    EXPECT_TRUE(_journal.empty());
    EXPECT_EQ(_row.Clicks, (std::vector<int>{0, 0, 0}));
}

TEST_F(EventSystemTest, HandlerOnAnAncestorTakesThePress) {
    engine::UiRect& group = engine::CreateUiObject(_scene, "Group", _root, RectPlacement::Fill());
    // The group has a handler but no graphic, and the icon a graphic but no handler. The hit is
    // found on the icon and then climbs to the group.
    group.GetSceneObject().AddComponent<testing_support::PointerRecorder>(_journal);
    engine::CreateImage(_scene, "Icon", group, RectPlacement::Fill(), glm::vec4(1.0f));
    Tap(AT_B);
    EXPECT_EQ(_journal, (Journal{"Group:down", "Group:up", "Group:click"}));
}

TEST_F(EventSystemTest, ReleaseOverAnotherButtonEndsThePressWithoutAClick) {
    _events.HandlePointer(PointerPhase::Down, 0, AT_A);
    // A took the press, so the drag and the release go to A although the pointer is now over B. B
    // hears nothing, and A gets no click because the release wasn't over it.
    _events.HandlePointer(PointerPhase::Move, 0, AT_B);
    _events.HandlePointer(PointerPhase::Up, 0, AT_B);
    EXPECT_EQ(_journal, (Journal{"A:down", "A:drag", "A:up"}));
    EXPECT_EQ(_row.Buttons[0]->GetSelectionState(), engine::SelectionState::Normal);
    EXPECT_EQ(_row.Clicks, (std::vector<int>{0, 0, 0}));
}

TEST_F(EventSystemTest, DragDeltasAreScreenPixelsWithYUp) {
    testing_support::PointerRecorder& board = MakeBoard();
    // Window pixels from the top-left, as the window reports them.
    const std::vector<engine::InputEvent> events = {
        engine::PointerEvent{PointerPhase::Down, 0, {100.0f, 1800.0f}},
        engine::PointerEvent{PointerPhase::Move, 0, {125.0f, 1799.6f}},
        engine::PointerEvent{PointerPhase::Move, 0, {125.0f, 1799.6f}}, // no movement: no drag
        engine::PointerEvent{PointerPhase::Move, 0, {120.0f, 1810.0f}},
        engine::PointerEvent{PointerPhase::Up, 0, {120.0f, 1810.0f}},
    };
    _events.Process(events);
    EXPECT_EQ(_journal,
              (Journal{"Board:down", "Board:drag", "Board:drag", "Board:up", "Board:click"}));
    ASSERT_EQ(board.Events.size(), 5u);
    // Window y is flipped against the screen height: 1920 - 1800 = 120.
    EXPECT_EQ(board.Events[0].Position, glm::vec2(100.0f, 120.0f));
    EXPECT_EQ(board.Events[0].Delta, glm::vec2(0.0f));
    EXPECT_NEAR(board.Events[1].Delta.x, 25.0f, 1e-3f);
    // Moving from 1800 to 1799.6 in the window is upwards, hence +0.4; going on to 1810 is 10.4
    // downwards, hence the negative delta below. Fractions of a pixel are kept.
    EXPECT_NEAR(board.Events[1].Delta.y, 0.4f, 1e-3f);
    EXPECT_NEAR(board.Events[2].Delta.x, -5.0f, 1e-3f);
    EXPECT_NEAR(board.Events[2].Delta.y, -10.4f, 1e-3f);
    // The release comes at the last position, so its delta is zero. It is still a click, since the
    // drag never left the board.
    EXPECT_EQ(board.Events[3].Delta, glm::vec2(0.0f));
}

TEST_F(EventSystemTest, EachPointerKeepsItsOwnPress) {
    testing_support::PointerRecorder& board = MakeBoard();
    _events.HandlePointer(PointerPhase::Down, 0, {100.0f, 100.0f});
    // Two presses overlap from here on. Their moves and releases are interleaved, so state shared
    // between pointers would mix up the targets or the deltas.
    _events.HandlePointer(PointerPhase::Down, 1, AT_C);
    _events.HandlePointer(PointerPhase::Move, 1, AT_C + glm::vec2(5.0f, 0.0f));
    _events.HandlePointer(PointerPhase::Move, 0, {110.0f, 100.0f});
    _events.HandlePointer(PointerPhase::Up, 0, {110.0f, 100.0f});
    EXPECT_TRUE(_events.IsPointerDown(1));
    _events.HandlePointer(PointerPhase::Up, 1, AT_C);
    EXPECT_EQ(_journal, (Journal{"Board:down", "C:down", "C:drag", "Board:drag", "Board:up",
                                 "Board:click", "C:up", "C:click"}));
    EXPECT_EQ(board.Events[1].PointerId, 0);
    // Measured from pointer 0's own last position, 100 to 110; the move of pointer 1 in between
    // has no part in it.
    EXPECT_EQ(board.Events[1].Delta, glm::vec2(10.0f, 0.0f));
}

TEST_F(EventSystemTest, APressWhoseReleaseWasLostEndsBeforeTheNextOne) {
    _events.HandlePointer(PointerPhase::Down, 0, AT_A);
    // A second down with the same id and no up in between. The old press is closed first, with an
    // up but no click for A, and then C takes the new one.
    _events.HandlePointer(PointerPhase::Down, 0, AT_C);
    _events.HandlePointer(PointerPhase::Up, 0, AT_C);
    EXPECT_EQ(_journal, (Journal{"A:down", "A:up", "C:down", "C:up", "C:click"}));
}

TEST_F(EventSystemTest, InactiveBranchTakesNoPress) {
    // Switching off the canvas object is enough: the buttons below it stay active themselves but
    // can't be hit.
    _row.Canvas->GetSceneObject().SetActive(false);
    Tap(AT_B);
    EXPECT_TRUE(_journal.empty());
}

TEST_F(EventSystemTest, HandlersMayDestroyOrHideTheirOwnObject) {
    engine::SceneObject& a = _row.Buttons[0]->GetSceneObject();
    engine::SceneObject& b = _row.Buttons[1]->GetSceneObject();
    // Runs while the click is still being delivered, so the event system has to cope with a target
    // that is destroyed between two of its handlers.
    _row.Buttons[0]->GetClicks().Subscribe([&a](const engine::Click&) { engine::Destroy(a); });
    Tap(AT_A);
    // Completes the destruction. The reference a and the first button pointer must not be used
    // after this.
    engine::SceneRegistry::Get().EndFrame();
    _events.HandlePointer(PointerPhase::Down, 0, AT_B);
    // Hidden between down and up, so the release finds its target inactive and skips it.
    b.SetActive(false);
    _events.HandlePointer(PointerPhase::Up, 0, AT_B); // the up handler no longer runs
    Tap(AT_A);                                        // nothing is there any more
    // The button hears the click first and destroys the object: its recorder hears no more.
    EXPECT_EQ(_journal, (Journal{"A:down", "A:up", "B:down"}));
}

TEST_F(EventSystemTest, ScriptedClickPressesTheNamedElementAtItsCentre) {
    // The event names an object rather than a position; the event system works out the centre and
    // plays a full down, up and click there.
    const std::vector<engine::InputEvent> events = {engine::ClickEvent{"C"}};
    _events.Process(events);
    EXPECT_EQ(_journal, (Journal{"C:down", "C:up", "C:click"}));
    EXPECT_EQ(_row.Clicks, (std::vector<int>{0, 0, 1}));
    auto* recorder =
        _row.Buttons[2]->GetSceneObject().GetComponent<testing_support::PointerRecorder>();
    // Scripted presses carry an id of their own, so handlers can tell them from the pointer ids
    // used elsewhere in these tests.
    EXPECT_EQ(recorder->Events[0].PointerId, engine::EventSystem::SCRIPTED_CLICK_POINTER_ID);
    EXPECT_EQ(recorder->Events[0].Position, AT_C);
}

TEST_F(EventSystemTest, ScriptedClickOnAMissingElementIsReported) {
    // B still exists but is inactive, and that gets the same warning as a name that isn't in the
    // scene.
    _row.Buttons[1]->GetSceneObject().SetActive(false);
    // Has to exist before the clicks, since it counts the messages logged while it is alive.
    const engine::CaptureSink log;
    EXPECT_FALSE(_events.ClickElement("Nope"));
    EXPECT_FALSE(_events.ClickElement("B"));
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "click 'Nope': no active UI element"), 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "click 'B': no active UI element"), 1);
    EXPECT_TRUE(_journal.empty());
}

// A scripted click on B that a player could not make: B covered, hidden or disabled.
struct RefusedClick {
    const char* Name;
    // Changes the fresh row so that the click on B must be refused.
    void (*Prepare)(engine::Scene& scene, testing_support::ButtonRow& row);
    const char* Warning;
};

// Warning holds the message expected for each cause. The cover is centred on the canvas, which is
// where B has its centre, (540, 960) in pixels. A transparent group and one that blocks no
// raycasts both make B count as hidden, while a button that isn't interactable is reported as
// disabled.
const RefusedClick REFUSED_CLICKS[] = {
    {"Covered",
     [](engine::Scene& scene, testing_support::ButtonRow& row) {
         engine::CreateImage(scene, "Cover", row.Canvas->GetUiRect(),
                             RectPlacement::At({0.5f, 0.5f}, {0.0f, 0.0f}, {100.0f, 100.0f}),
                             glm::vec4(1.0f));
     },
     "click 'B': the press at (540, 960) would land on 'Cover'; nothing was pressed"},
    {"InATransparentGroup",
     [](engine::Scene&, testing_support::ButtonRow& row) {
         row.Buttons[1]->GetSceneObject().AddComponent<engine::UiGroup>().Alpha = 0.0f;
     },
     "click 'B': it is hidden; nothing was pressed"},
    {"InAGroupThatTakesNoPresses",
     [](engine::Scene&, testing_support::ButtonRow& row) {
         row.Buttons[1]->GetSceneObject().AddComponent<engine::UiGroup>().BlocksRaycasts = false;
     },
     "click 'B': it is hidden; nothing was pressed"},
    {"Disabled",
     [](engine::Scene&, testing_support::ButtonRow& row) {
         row.Buttons[1]->SetInteractable(false);
     },
     "click 'B': it is disabled; nothing was pressed"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusedClick. Without it, a failure would print the parameter as raw bytes.
void PrintTo(const RefusedClick& c, std::ostream* out) {
    *out << c.Name;
}

// Takes the row and journal from EventSystemTest and adds the parameter as a mixin, which avoids a
// second testing::Test base.
class ScriptedClickRefused : public EventSystemTest,
                             public testing::WithParamInterface<RefusedClick> {};

TEST_P(ScriptedClickRefused, PressesNothingAndSaysWhy) {
    GetParam().Prepare(_scene, _row);
    // Prepare may have added a graphic or a group, so the canvases are updated before the click
    // looks at them.
    engine::UpdateCanvases();
    const engine::CaptureSink log;
    const std::vector<engine::InputEvent> events = {engine::ClickEvent{"B"}};
    _events.Process(events);
    EXPECT_TRUE(_journal.empty());
    EXPECT_EQ(_row.Clicks, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, GetParam().Warning), 1);
    // Counts the refused click. The successful click on C further down must leave it at 1.
    EXPECT_EQ(_events.GetUndeliveredClicks(), 1);
    EXPECT_TRUE(_events.ClickElement("C")); // the others still take clicks
    EXPECT_EQ(_events.GetUndeliveredClicks(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptedClickRefused, testing::ValuesIn(REFUSED_CLICKS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

// Has no button row; each test makes a canvas of its own and hands it this camera.
class EventSystemThroughCamera : public testing_support::UiSceneTest {
protected:
    testing_support::TestCamera& _camera =
        _scene.CreateObject("camera").AddComponent<testing_support::TestCamera>();

    void SetUp() override {
        // The projection is set before each test body runs, so a canvas can be given the camera
        // straight away.
        _camera.Projection = testing_support::PerspectiveCamera(glm::vec2(SCREEN));
    }
};

TEST_F(EventSystemThroughCamera, CameraCanvasButtonsAreHitWhereTheyAppear) {
    engine::Canvas& canvas = MakeCanvas({.RenderMode = engine::CanvasRenderMode::ScreenCamera});
    canvas.SetCamera(&_camera);
    canvas.PlaneDistance = 5.0f;
    MakeTarget("Corner", canvas.GetUiRect(),
               RectPlacement::At({1.0f, 0.0f}, {-60.0f, 60.0f}, {100.0f, 100.0f}));
    engine::UpdateCanvases();
    // 540 x 960 units on 1080 x 1920 pixels, pivot at the lower-right corner: the target spans
    // 760 to 960 pixels across and 120 to 320 up.
    Tap({955.0f, 125.0f});
    Tap({750.0f, 220.0f}); // just beside it
    // The scripted click has to find the centre through the same camera, which gives the second
    // set of three journal entries.
    EXPECT_TRUE(_events.ClickElement("Corner"));
    EXPECT_EQ(_journal, (Journal{"Corner:down", "Corner:up", "Corner:click", "Corner:down",
                                 "Corner:up", "Corner:click"}));
}

TEST_F(EventSystemThroughCamera, WorldCanvasIsHitThroughItsCamera) {
    engine::Canvas& canvas = MakeCanvas({.RenderMode = engine::CanvasRenderMode::World});
    canvas.SetCamera(&_camera);
    engine::UiRect& rect = canvas.GetUiRect();
    rect.SizeDelta = {4.0f, 2.0f};
    rect.AnchoredPosition = {1.0f, 1.0f};
    // Turned about the vertical axis, the half-width of 2 units covers only 2 * cos 40°, about
    // 1.53, along x. The hit test therefore has to use the turned plane and not the flat size.
    rect.LocalRotation = glm::angleAxis(glm::radians(40.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    testing_support::PointerRecorder& sign = MakeTarget("Sign", rect, RectPlacement::Fill());
    const glm::vec2 centre(_camera.Projection.WorldToScreenPoint({1.0f, 1.0f, 0.0f}));
    // The rectangle is 4 units wide around its centre, so (2, 0, 0) in its own space is the middle
    // of the right edge. TransformPoint takes it to the world before it is projected.
    const glm::vec2 rightEdge(
        _camera.Projection.WorldToScreenPoint(rect.TransformPoint({2, 0, 0})));
    Tap(centre);
    // Goes past the edge by 5% of the projected half-width, which scales with the view where a
    // fixed number of pixels wouldn't.
    Tap(rightEdge + (rightEdge - centre) * 0.05f); // just outside
    EXPECT_EQ(_journal, (Journal{"Sign:down", "Sign:up", "Sign:click"}));
    // The recorder receives the position in screen pixels, also on a world canvas.
    EXPECT_NEAR(sign.Events[0].Position.x, centre.x, 1e-3f);
}

} // namespace
