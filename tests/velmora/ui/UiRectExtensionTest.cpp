/*
 * Checks the helpers that read and change a UiRect's position, size and edges, convert points
 * between a rect and the screen, and find a rect's root canvas. The accessor tests run one table
 * over a stretched rect and compare the raw offsets with what the getter reads. The conversion
 * tests send a point to the screen and back in each canvas mode, because the mode decides which
 * space the result is in. Viewport positions also depend on the screen size kept from the first
 * read. The lookup tests follow a cache that the caller owns and the helper updates.
 */
#include "velmora/ui/UiRectExtension.h"

#include "engine/core/Screen.h"
#include "engine/ui/CanvasUpdate.h"
#include "velmora/ui/CanvasExtension.h"

#include <gtest/gtest.h>

#include <functional>

#include "VelmoraUiTest.h"

namespace {

using velmora::UiRectExtension;
using E = velmora::UiRectExtension;

// A stretched rect whose lower-left offset is (2, 3) and upper-right offset (-10, -2), so its
// anchored position is (-4, 0.5) and its size delta (-12, -5).
class UiRectExtensionTest : public testing_support::VelmoraUiTest {
protected:
    engine::Canvas& _canvas = MakeCanvas();
    engine::UiRect& _rect =
        engine::CreateUiObject(_scene, "rect", _canvas.GetUiRect(), engine::RectPlacement::Fill());

    // With the pivot in the centre, the anchored position is the middle of the two offsets, (2 -
    // 10) / 2 = -4 and (3 - 2) / 2 = 0.5, and the size delta is their difference, -10 - 2 = -12
    // and -2 - 3 = -5.
    UiRectExtensionTest() {
        _rect.SetOffsetMin({2.0f, 3.0f});
        _rect.SetOffsetMax({-10.0f, -2.0f});
    }
};

enum class Quantity {
    AnchoredPosition,
    SizeDelta,
    OffsetMin,
    OffsetMax,
};

// Change is run once with Value on a fresh rect. After is the raw quantity, GetterAfter what Get
// makes of it; the two differ in sign for the right and top edges.
struct AccessorCase {
    const char* Name;
    float (*Get)(const engine::UiRect&);
    void (*Change)(engine::UiRect&, float);
    float Value;
    Quantity Changed;
    glm::vec2 After;   // the changed quantity afterwards
    float GetterAfter; // what the getter reads afterwards
};

// Right and Top are insets, the negated upper-right offset, so that larger values mean further
// inwards on each side. The rect starts with Right 10: AddRight by 7 reads 17 and stores -17. Left
// and Bottom are the lower-left offset as it stands: AddLeft by 5 turns 2 into 7.
const AccessorCase ACCESSORS[] = {
    {"SetX", E::X, E::SetX, 7, Quantity::AnchoredPosition, {7, 0.5f}, 7},
    {"AddX", E::X, E::AddX, 7, Quantity::AnchoredPosition, {3, 0.5f}, 3},
    {"SetY", E::Y, E::SetY, 7, Quantity::AnchoredPosition, {-4, 7}, 7},
    {"AddY", E::Y, E::AddY, 7, Quantity::AnchoredPosition, {-4, 7.5f}, 7.5f},
    {"SetWidth", E::Width, E::SetWidth, 7, Quantity::SizeDelta, {7, -5}, 7},
    {"AddWidth", E::Width, E::AddWidth, 7, Quantity::SizeDelta, {-5, -5}, -5},
    {"SetHeight", E::Height, E::SetHeight, 7, Quantity::SizeDelta, {-12, 7}, 7},
    {"AddHeight", E::Height, E::AddHeight, 7, Quantity::SizeDelta, {-12, 2}, 2},
    {"SetLeft", E::Left, E::SetLeft, 7, Quantity::OffsetMin, {7, 3}, 7},
    {"AddLeft", E::Left, E::AddLeft, 5, Quantity::OffsetMin, {7, 3}, 7},
    {"SetBottom", E::Bottom, E::SetBottom, 7, Quantity::OffsetMin, {2, 7}, 7},
    {"AddBottom", E::Bottom, E::AddBottom, 7, Quantity::OffsetMin, {2, 10}, 10},
    {"SetRight", E::Right, E::SetRight, 25, Quantity::OffsetMax, {-25, -2}, 25},
    {"AddRight", E::Right, E::AddRight, 7, Quantity::OffsetMax, {-17, -2}, 17},
    {"SetTop", E::Top, E::SetTop, 7, Quantity::OffsetMax, {-10, -7}, 7},
    {"AddTop", E::Top, E::AddTop, 4, Quantity::OffsetMax, {-10, -6}, 6},
};

class UiRectExtensionAccessors : public UiRectExtensionTest,
                                 public testing::WithParamInterface<AccessorCase> {
protected:
    // Reads the rect's own fields and offsets instead of the helpers under test, so a wrong sign
    // in a getter cannot hide the same mistake in its setter.
    glm::vec2 Read(Quantity quantity) const {
        switch (quantity) {
            case Quantity::AnchoredPosition:
                return _rect.AnchoredPosition;
            case Quantity::SizeDelta:
                return _rect.SizeDelta;
            case Quantity::OffsetMin:
                return _rect.GetOffsetMin();
            case Quantity::OffsetMax:
                return _rect.GetOffsetMax();
        }
        // Reached only by a value that is none of the enumerators.
        return {};
    }
};

TEST_P(UiRectExtensionAccessors, ChangeOneComponentAndKeepTheOther) {
    const AccessorCase& c = GetParam();
    // The opposite corner's offset does not move when an edge does.
    const Quantity opposite =
        c.Changed == Quantity::OffsetMin ? Quantity::OffsetMax : Quantity::OffsetMin;
    const glm::vec2 oppositeBefore = Read(opposite);
    c.Change(_rect, c.Value);
    EXPECT_EQ(Read(c.Changed), c.After);
    EXPECT_FLOAT_EQ(c.Get(_rect), c.GetterAfter);
    // Only edge changes are held to this. A new position shifts both corners: SetX from -4 to 7
    // moves each offset by 11. A new size moves both corners too, since the pivot is in the
    // centre.
    if (c.Changed == Quantity::OffsetMin || c.Changed == Quantity::OffsetMax) {
        EXPECT_EQ(Read(opposite), oppositeBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UiRectExtensionAccessors, testing::ValuesIn(ACCESSORS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

// Checks direction on the screen, which the signs of the stored offsets do not show: 5 units
// inwards are 10 pixels, to the right or up for the lower-left corner and to the left or down for
// the upper-right one.
TEST_F(UiRectExtensionTest, PositiveInsetsMoveEdgesTowardsTheCentre) {
    const struct {
        const char* Name;
        void (*Add)(engine::UiRect&, float);
        int Corner;      // 0 lower-left, 2 upper-right
        glm::vec2 Moved; // in screen pixels, two per canvas unit
    } cases[] = {
        {"Left", E::AddLeft, 0, {10, 0}},
        {"Bottom", E::AddBottom, 0, {0, 10}},
        {"Right", E::AddRight, 2, {-10, 0}},
        {"Top", E::AddTop, 2, {0, -10}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const glm::vec2 before(_rect.GetWorldCorners()[static_cast<size_t>(c.Corner)]);
        c.Add(_rect, 5.0f);
        const glm::vec2 after(_rect.GetWorldCorners()[static_cast<size_t>(c.Corner)]);
        EXPECT_EQ(after - before, c.Moved);
        // Takes the inset back, so the next case starts from the same rect.
        c.Add(_rect, -5.0f);
    }
}

// Goes through several changes in a row on one rect, so each has to keep what the earlier ones
// did. SetRight starts from an offset of 0 and leaves y at -2; AddTop then takes 4 from that y,
// giving -6, and leaves x at -10.
TEST_F(UiRectExtensionTest, EdgeCasesAsWritten) {
    _rect.SetOffsetMax({0.0f, -2.0f});
    E::SetRight(_rect, 10.0f);
    EXPECT_EQ(_rect.GetOffsetMax(), glm::vec2(-10.0f, -2.0f));
    EXPECT_EQ(E::Right(_rect), 10.0f);
    E::AddTop(_rect, 4.0f);
    EXPECT_EQ(_rect.GetOffsetMax(), glm::vec2(-10.0f, -6.0f));
    EXPECT_EQ(E::Top(_rect), 6.0f);
    E::AddLeft(_rect, 5.0f);
    EXPECT_EQ(_rect.GetOffsetMin(), glm::vec2(7.0f, 3.0f));
}

// A 200 x 100 rect on a canvas of each kind, drawn somewhere inside the screen.
class UiRectConversions : public testing_support::VelmoraUiTest,
                          public testing::WithParamInterface<engine::CanvasRenderMode> {
protected:
    testing_support::TestCamera& _camera =
        _scene.CreateObject("camera").AddComponent<testing_support::TestCamera>();
    engine::Canvas& _canvas = MakeCanvas({.RenderMode = GetParam()});
    engine::UiRect* _rect = nullptr;

    // The settings come before UpdateCanvases, and the rect is made under a canvas that is already
    // laid out.
    void SetUp() override {
        _camera.Projection = GetParam() == engine::CanvasRenderMode::World
                                 ? testing_support::TurnedOrthographicCamera(glm::vec2(SCREEN))
                                 : testing_support::PerspectiveCamera(glm::vec2(SCREEN));
        _canvas.SetCamera(&_camera);
        _canvas.PlaneDistance = 6.0f;
        engine::UiRect& root = _canvas.GetUiRect();
        // A world canvas does not take its size from the screen, so it is set here: 400 x 300
        // units at a scale of 0.01 are 4 x 3 world units. The turn by 20 degrees gives points on
        // the canvas differing depths, so a conversion that ignores the plane's tilt would miss.
        if (GetParam() == engine::CanvasRenderMode::World) {
            root.SizeDelta = {400.0f, 300.0f};
            root.LocalScale = glm::vec3(0.01f);
            root.LocalRotation = glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 1, 0));
        }
        engine::UpdateCanvases();
        _rect = &engine::CreateUiObject(
            _scene, "rect", root,
            engine::RectPlacement::At({0.5f, 0.5f}, {30.0f, -20.0f}, {200.0f, 100.0f}));
        // An off-centre pivot tells pivot, centre and corner apart as origins. Seen from the
        // pivot, the rect reaches from -50 to 150 across and from -75 to 25 up.
        _rect->Pivot = {0.25f, 0.75f};
    }
};

TEST_P(UiRectConversions, ScreenAndRectConversionsAgree) {
    // Points are relative to the pivot: the pivot itself, one near the upper-left corner and one
    // near the lower-right corner.
    const glm::vec2 points[] = {{0.0f, 0.0f}, {-40.0f, 20.0f}, {140.0f, -70.0f}};
    for (const glm::vec2 point : points) {
        SCOPED_TRACE(testing::Message() << point.x << ", " << point.y);
        const glm::vec2 screen = E::GetScreenPosition(*_rect, _canvas, point);
        const glm::vec3 back = E::ScreenPositionToPosition(*_rect, _canvas, screen);
        glm::vec3 expected(point, 0.0f);
        // The way back ends in a different space per mode. Overlay gives the point relative to the
        // pivot. Camera mode gives it relative to the lower-left corner, shifted by size times
        // pivot, (50, 75), so (-40, 20) comes back as (10, 95). World mode gives the position in
        // the world.
        if (GetParam() == engine::CanvasRenderMode::ScreenCamera) {
            expected += glm::vec3(glm::vec2(200.0f, 100.0f) * _rect->Pivot, 0.0f);
        } else if (GetParam() == engine::CanvasRenderMode::World) {
            expected = _rect->TransformPoint(expected);
        }
        // World results are in world units, where 1e-3 is a tenth of a canvas unit at the scale of
        // 0.01; the other modes are compared in canvas units.
        const float tolerance = GetParam() == engine::CanvasRenderMode::World ? 1e-3f : 0.02f;
        EXPECT_NEAR(back.x, expected.x, tolerance);
        EXPECT_NEAR(back.y, expected.y, tolerance);
        EXPECT_NEAR(back.z, expected.z, tolerance);
        const glm::vec2 viewport = E::GetViewPortPosition(*_rect, _canvas, point);
        EXPECT_NEAR(viewport.x, screen.x / 1080.0f, 1e-6f);
        EXPECT_NEAR(viewport.y, screen.y / 1920.0f, 1e-6f);
    }
}

// The enumerator's number is the index, so the names have to stay in the order of the modes.
std::string ModeName(const testing::TestParamInfo<engine::CanvasRenderMode>& mode) {
    const char* names[] = {"Overlay", "Camera", "World"};
    return names[static_cast<int>(mode.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryMode, UiRectConversions,
                         testing::Values(engine::CanvasRenderMode::ScreenOverlay,
                                         engine::CanvasRenderMode::ScreenCamera,
                                         engine::CanvasRenderMode::World),
                         ModeName);

using UiRectExtensionScreenPoint = testing_support::VelmoraUiTest;

TEST_F(UiRectExtensionScreenPoint, PivotComesBackPerModeAndUnknownModesGiveZero) {
    testing_support::TestCamera& camera =
        _scene.CreateObject("camera").AddComponent<testing_support::TestCamera>();
    camera.Projection = testing_support::PerspectiveCamera(glm::vec2(SCREEN));

    const struct {
        const char* Name;
        engine::CanvasRenderMode Mode;
        glm::vec3 AtPivot;
    } cases[] = {
        {"Overlay", engine::CanvasRenderMode::ScreenOverlay, {0.0f, 0.0f, 0.0f}},
        {"Camera", engine::CanvasRenderMode::ScreenCamera, {100.0f, 50.0f, 0.0f}},
        {"OutsideTheModes", static_cast<engine::CanvasRenderMode>(3), {0.0f, 0.0f, 0.0f}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        engine::Canvas& canvas = MakeCanvas({.RenderMode = c.Mode});
        canvas.SetCamera(&camera);
        engine::UpdateCanvases();
        engine::UiRect& rect = engine::CreateUiObject(
            _scene, "rect", canvas.GetUiRect(),
            engine::RectPlacement::At({0.5f, 0.5f}, {40.0f, 30.0f}, {200.0f, 100.0f}));
        // TransformPoint of the origin is the pivot's world position. On an overlay canvas that is
        // already in screen pixels; in camera mode it still has to be projected.
        const glm::vec2 pivotOnScreen =
            c.Mode == engine::CanvasRenderMode::ScreenCamera
                ? glm::vec2(camera.Projection.WorldToScreenPoint(rect.TransformPoint({})))
                : glm::vec2(rect.TransformPoint({}));
        const glm::vec3 back = E::ScreenPositionToPosition(rect, canvas, pivotOnScreen);
        EXPECT_NEAR(back.x, c.AtPivot.x, 0.02f);
        EXPECT_NEAR(back.y, c.AtPivot.y, 0.02f);
        EXPECT_EQ(back.z, 0.0f);
        if (c.Mode == static_cast<engine::CanvasRenderMode>(3)) {
            EXPECT_EQ(E::GetScreenPosition(rect, canvas, {10.0f, 10.0f}), glm::vec2(0.0f));
        }
        // Destroying the canvas object and ending the frame clears this case away before the next
        // canvas is made.
        engine::Destroy(canvas.GetSceneObject());
        engine::SceneRegistry::Get().EndFrame();
    }
}

TEST_F(UiRectExtensionScreenPoint, ViewportUsesTheFirstScreenSize) {
    engine::Canvas& canvas = MakeCanvas();
    engine::UiRect& rect =
        engine::CreateUiObject(_scene, "rect", canvas.GetUiRect(), engine::RectPlacement::Fill());
    // This call has to come before the turn: it measures against 1080 x 1920, the size that stays
    // in use afterwards.
    EXPECT_EQ(E::GetViewPortPosition(rect, canvas, {}), glm::vec2(0.5f, 0.5f));
    engine::Screen::SetSize({1920, 1080});
    engine::UpdateCanvases();
    // The rect's centre is now at (960, 540) pixels, measured against the kept 1080 x 1920.
    EXPECT_EQ(E::GetViewPortPosition(rect, canvas, {}),
              glm::vec2(960.0f / 1080.0f, 540.0f / 1920.0f));
}

// A root canvas with a panel that carries a canvas of its own, and a leaf below it. The nearest
// canvas above the leaf is therefore not the root. The members are declared parent first, since
// each initialiser uses the one before.
class RootCanvasLookup : public testing_support::VelmoraUiTest {
protected:
    engine::Canvas& _root = MakeCanvas();
    engine::UiRect& _panel =
        engine::CreateUiObject(_scene, "panel", _root.GetUiRect(), engine::RectPlacement::Fill());
    engine::Canvas& _nested = _panel.GetSceneObject().AddComponent<engine::Canvas>();
    engine::UiRect& _leaf =
        engine::CreateUiObject(_scene, "leaf", _panel, engine::RectPlacement::Fill());
};

TEST_F(RootCanvasLookup, ACachedNestedCanvasIsReplacedByItsRoot) {
    // The cached canvas is alive but not a root, so it does not count as a hit: the helper returns
    // the root and also writes it into the caller's cache. CanvasExtension has to give the same
    // answer.
    engine::Ref<engine::Canvas> cache(&_nested);
    EXPECT_EQ(UiRectExtension::GetRootCanvas(_leaf, cache).Get(), &_root);
    EXPECT_EQ(cache.Get(), &_root);
    engine::Ref<engine::Canvas> other(&_nested);
    EXPECT_EQ(velmora::CanvasExtension::GetRootCanvas(_leaf, other).Get(), &_root);
}

TEST_F(RootCanvasLookup, ACachedRootIsKeptWithoutSearching) {
    engine::Canvas& elsewhere = MakeCanvas();
    engine::Ref<engine::Canvas> cache(&elsewhere);
    // The leaf is not below it, but a live root canvas in the cache is trusted.
    EXPECT_EQ(UiRectExtension::GetRootCanvas(_leaf, cache).Get(), &elsewhere);
    // Once the frame has ended the cached canvas is gone, so the same cache no longer satisfies
    // the lookup and the search from the leaf finds the fixture's root.
    engine::Destroy(elsewhere.GetSceneObject());
    engine::SceneRegistry::Get().EndFrame();
    EXPECT_EQ(UiRectExtension::GetRootCanvas(_leaf, cache).Get(), &_root);
}

TEST_F(RootCanvasLookup, NoCanvasAboveEmptiesTheCache) {
    engine::SceneObject& loose = _scene.CreateObject("loose");
    engine::UiRect& rect = loose.AddComponent<engine::UiRect>();
    // The cache starts with a live canvas that is not a root. The search finds nothing above the
    // rect, and the cache is cleared instead of keeping the old entry, so a caller cannot go on
    // using an unrelated canvas.
    engine::Ref<engine::Canvas> cache(&_nested);
    EXPECT_FALSE(UiRectExtension::GetRootCanvas(rect, cache));
    EXPECT_TRUE(cache.IsUnset());
    auto& plain =
        loose.AddComponent<testing_support::TestCamera>(); // any component on the same object
    engine::Ref<engine::Canvas> other(&_nested);
    EXPECT_FALSE(velmora::CanvasExtension::GetRootCanvas(plain, other));
}

} // namespace
