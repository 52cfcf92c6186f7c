/*
 * Checks which screen measures are kept and which are read afresh. Size, AspectRatio and Center go
 * by the first size read until ResetCachedSize drops it, while the insets and SafeArea follow the
 * current screen. The kept size outlives a change of screen, so a test needs it empty at the start
 * or has to reset it.
 */
#include "velmora/ui/ScreenUtil.h"

#include "engine/core/Screen.h"

#include <gtest/gtest.h>

#include "VelmoraUiTest.h"

namespace {

using velmora::ScreenUtil;

using ScreenUtilTest = testing_support::VelmoraUiTest;

TEST_F(ScreenUtilTest, SizeStaysTheFirstOneReadAfterTheScreenTurns) {
    engine::Screen::SetSize({1080, 1920});
    engine::Screen::SetSafeAreaInsets({.Left = 0, .Top = 80, .Right = 0, .Bottom = 40});
    EXPECT_EQ(ScreenUtil::Size(), glm::ivec2(1080, 1920));
    engine::Screen::SetSize({1920, 1080});
    engine::Screen::SetSafeAreaInsets({.Left = 80, .Top = 0, .Right = 40, .Bottom = 0});
    EXPECT_EQ(ScreenUtil::Size(), glm::ivec2(1080, 1920));
    EXPECT_FLOAT_EQ(ScreenUtil::AspectRatio(), 0.5625f);
    EXPECT_EQ(ScreenUtil::Center(), glm::vec2(540.0f, 960.0f));
    // The insets and the safe area read the turned screen.
    EXPECT_EQ(ScreenUtil::SafeAreaRight(), 40.0f);
    EXPECT_EQ(ScreenUtil::SafeAreaTop(), 0.0f);
    // The current 1920 pixels less 80 and 40 leave a width of 1800; the kept width of 1080 plays
    // no part.
    EXPECT_EQ(ScreenUtil::SafeArea(), (engine::FloatRect{80.0f, 0.0f, 1800.0f, 1080.0f}));
}

TEST_F(ScreenUtilTest, MeasuresOfTheFirstSize) {
    const struct {
        const char* Name;
        glm::ivec2 Screen;
        float AspectRatio;
        glm::vec2 Center;
    } cases[] = {
        {"Portrait", {1080, 1920}, 0.5625f, {540.0f, 960.0f}},
        {"TallOddHeight", {1080, 2341}, 0.46134131f, {540.0f, 1170.5f}},
        {"Landscape", {1920, 1080}, 1.7777778f, {960.0f, 540.0f}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without the reset, the later cases would still measure the 1080 x 1920 of the first one.
        ScreenUtil::ResetCachedSize();
        engine::Screen::SetSize(c.Screen);
        EXPECT_FLOAT_EQ(ScreenUtil::AspectRatio(), c.AspectRatio);
        EXPECT_EQ(ScreenUtil::Center(), c.Center);
        EXPECT_EQ(ScreenUtil::ScaleFactor(), 1.0f);
    }
}

TEST_F(ScreenUtilTest, InsetsAreTheMarginsAroundTheSafeArea) {
    // The safe area's origin is the lower-left corner, so a top notch only shortens the height,
    // 2340 - 80 = 2260, while a bottom inset of 20 also raises the rect's second value to 20.
    const struct {
        const char* Name;
        engine::SafeAreaInsets Insets;
        engine::FloatRect SafeArea;
    } cases[] = {
        {"NoMargins", {}, {0.0f, 0.0f, 1080.0f, 2340.0f}},
        {"TopNotch", {.Top = 80.0f}, {0.0f, 0.0f, 1080.0f, 2260.0f}},
        {"EverySide",
         {.Left = 10.0f, .Top = 80.5f, .Right = 30.0f, .Bottom = 20.0f},
         {10.0f, 20.0f, 1040.0f, 2239.5f}},
    };

    engine::Screen::SetSize({1080, 2340});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        engine::Screen::SetSafeAreaInsets(c.Insets);
        EXPECT_EQ(ScreenUtil::SafeArea(), c.SafeArea);
        EXPECT_FLOAT_EQ(ScreenUtil::SafeAreaLeft(), c.Insets.Left);
        EXPECT_FLOAT_EQ(ScreenUtil::SafeAreaRight(), c.Insets.Right);
        EXPECT_FLOAT_EQ(ScreenUtil::SafeAreaBottom(), c.Insets.Bottom);
        EXPECT_FLOAT_EQ(ScreenUtil::SafeAreaTop(), c.Insets.Top);
    }
}

} // namespace
