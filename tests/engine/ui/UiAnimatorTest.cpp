#include "engine/ui/UiAnimator.h"

#include "engine/core/FrameDemand.h"
#include "engine/core/Log.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/UiGroup.h"

#include <gtest/gtest.h>

#include "tests/support/ui/UiTestScene.h"

namespace {

using engine::UiClip;

class UiAnimatorTest : public testing_support::UiSceneTest {
protected:
    engine::Canvas& _canvas = MakeCanvas();
    engine::UiRect& _panel =
        engine::CreateUiObject(_scene, "Panel", _canvas.GetUiRect(), engine::RectPlacement::Fill());
    engine::UiGroup& _group = _panel.GetSceneObject().AddComponent<engine::UiGroup>();
    engine::UiImage& _badge = engine::CreateImage(_scene, "Badge", _panel,
                                                  engine::RectPlacement::Fill(), glm::vec4(1.0f));
    engine::UiAnimator& _animator =
        _scene.CreateObject("Animator").AddComponent<engine::UiAnimator>();

    // Shown: in place and opaque. Hidden: 300 units down, transparent, badge faded too.
    void Configure(engine::UiEase ease, bool showAtStart = true) {
        UiClip shown{
            "Shown", {{&_panel, {0.0f, 0.0f}}}, {{&_group, 1.0f}}, {{&_badge, 1.0f}}, 0.25f, ease};
        UiClip hidden{
            "Hidden", {{&_panel, {0.0f, -300.0f}}}, {{&_group, 0.0f}}, {{&_badge, 0.0f}}, 0.25f,
            ease};
        _animator.AddParameter("Show", showAtStart);
        _animator.AddTransition("Show", true, shown);
        _animator.AddTransition("Show", false, hidden);
        RunFrame(); // the first update takes the starting pose
    }

    // Frames of 1/32 s, which add up exactly: eight make a clip's 0.25 s.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            RunFrame(0.03125f);
        }
    }
};

TEST_F(UiAnimatorTest, ChangeBlendsToTheClipOverItsDuration) {
    Configure(engine::UiEase::Linear);
    _animator.SetBool("Show", false);
    Frames(4);
    EXPECT_NEAR(_panel.AnchoredPosition.y, -150.0f, 1e-3f);
    EXPECT_NEAR(_group.Alpha, 0.5f, 1e-5f);
    EXPECT_NEAR(_badge.GetColor().a, 0.5f, 1e-5f);
    Frames(4);
    EXPECT_EQ(_panel.AnchoredPosition, glm::vec2(0.0f, -300.0f));
    EXPECT_EQ(_group.Alpha, 0.0f);
    EXPECT_FALSE(_animator.IsBlending());
    EXPECT_EQ(_animator.GetCurrentClipName(), "Hidden");
}

// A window sleeps when nothing asks for a frame: a blend asks for each frame it still has to move.
TEST_F(UiAnimatorTest, BlendAsksForFramesUntilItEnds) {
    Configure(engine::UiEase::Linear);
    engine::FrameDemand::Take();
    _animator.SetBool("Show", false);
    for (int frame = 0; frame < 10; ++frame) {
        SCOPED_TRACE(frame);
        Frames(1);
        EXPECT_EQ(engine::FrameDemand::Take(), frame < 7); // the eighth frame ends it
    }
}

TEST_F(UiAnimatorTest, EaseInOutStartsGently) {
    Configure(engine::UiEase::EaseInOut);
    _animator.SetBool("Show", false);
    Frames(1); // an eighth of the way in time, 4.3 % of the way in value
    EXPECT_NEAR(_panel.AnchoredPosition.y, -12.890625f, 1e-3f);
    Frames(3);
    EXPECT_NEAR(_panel.AnchoredPosition.y, -150.0f, 1e-3f);
}

TEST_F(UiAnimatorTest, ALaterChangeTakesOverFromMidBlend) {
    Configure(engine::UiEase::Linear);
    _animator.SetBool("Show", false);
    Frames(4);
    _animator.SetBool("Show", true);
    Frames(4);
    EXPECT_NEAR(_panel.AnchoredPosition.y, -75.0f, 1e-3f);
    EXPECT_NEAR(_group.Alpha, 0.75f, 1e-5f);
}

TEST_F(UiAnimatorTest, SettingTheHeldValueStartsNothing) {
    Configure(engine::UiEase::Linear);
    _panel.AnchoredPosition = {0.0f, 40.0f};
    _animator.SetBool("Show", true);
    Frames(3);
    EXPECT_FALSE(_animator.IsBlending());
    EXPECT_EQ(_panel.AnchoredPosition, glm::vec2(0.0f, 40.0f));
}

TEST_F(UiAnimatorTest, FirstUpdateShowsThePoseOfTheStartingValues) {
    Configure(engine::UiEase::Linear, false);
    EXPECT_EQ(_panel.AnchoredPosition, glm::vec2(0.0f, -300.0f));
    EXPECT_EQ(_group.Alpha, 0.0f);
    EXPECT_FALSE(_animator.IsBlending());
}

TEST_F(UiAnimatorTest, UnknownParameterIsReportedAndIgnored) {
    Configure(engine::UiEase::Linear);
    const engine::CaptureSink log;
    _animator.SetBool("Shwo", false);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "no parameter is named 'Shwo'"), 1);
    EXPECT_FALSE(_animator.IsBlending());
}

TEST_F(UiAnimatorTest, TargetsThatAreGoneAreSkipped) {
    Configure(engine::UiEase::Linear);
    _animator.SetBool("Show", false);
    Frames(2);
    engine::Destroy(_badge.GetSceneObject());
    Frames(8);
    EXPECT_EQ(_group.Alpha, 0.0f);
}

TEST_F(UiAnimatorTest, FadingGroupTakesPressesOnlyWhileItIsComingIn) {
    // Taps at the middle of the screen, where the badge is, one frame after each change: a group
    // on its way out lets them through at once, one on its way in takes them at once.
    _badge.GetSceneObject().AddComponent<testing_support::PointerRecorder>(_journal);
    const glm::vec2 middle = glm::vec2(SCREEN) * 0.5f;
    const auto tapAfterAFrame = [&] {
        _journal.clear();
        Frames(1);
        engine::UpdateCanvases();
        Tap(middle);
        return !_journal.empty();
    };
    Configure(engine::UiEase::Linear);
    EXPECT_TRUE(tapAfterAFrame());
    _animator.SetBool("Show", false);
    EXPECT_FALSE(tapAfterAFrame()) << "pressed at alpha " << _group.Alpha;
    EXPECT_GT(_group.Alpha, 0.5f); // still plainly visible, yet out of play
    Frames(8);
    EXPECT_FALSE(tapAfterAFrame());
    _animator.SetBool("Show", true);
    EXPECT_TRUE(tapAfterAFrame()) << "not pressed at alpha " << _group.Alpha;
    EXPECT_LT(_group.Alpha, 0.5f);
}

} // namespace
