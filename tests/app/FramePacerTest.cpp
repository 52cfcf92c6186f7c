/*
 * Drives app::FramePacer on a simulated clock: time is a plain variable that only the tests and
 * their Play helper move on, so nothing sleeps and the results do not depend on the machine. Play
 * asks the pacer for each frame's turn, jumps to it, then adds the frame's work; because the clock
 * is passed by reference, a test can go on from where the last frames ended, after a stall or a
 * sleep.
 */
#include "app/FramePacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using app::FramePacer;
using Clock = FramePacer::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Plays frames that each take work to do, beginning each at its turn; the times they began.
std::vector<Clock::time_point> Play(FramePacer& pacer, Clock::time_point& now, int frames,
                                    Clock::duration work) {
    std::vector<Clock::time_point> began;
    for (int i = 0; i < frames; ++i) {
        // A turn that has already passed must not set the clock back: the late frame then begins
        // now.
        now = std::max(now, pacer.NextTurn(now));
        began.push_back(now);
        now += work;
    }
    return began;
}

TEST(FramePacer, TimerBeginsFramesOnePeriodApartWhateverTheirWork) {
    FramePacer pacer(60, false);
    ASSERT_EQ(pacer.GetMode(), FramePacer::Mode::Timer);
    Clock::time_point now{};
    const auto began = Play(pacer, now, 20, milliseconds(3));
    for (size_t i = 1; i < began.size(); ++i) {
        const double apartMs =
            std::chrono::duration<double, std::milli>(began[i] - began[i - 1]).count();
        EXPECT_NEAR(apartMs, 1000.0 / 60.0, 0.01) << i;
    }
}

TEST(FramePacer, ALateFrameIsNotMadeUpForByABurst) {
    FramePacer pacer(60, false);
    Clock::time_point now{};
    Play(pacer, now, 5, milliseconds(2));
    // The stall spans six periods of 16.67 ms. The frames after it must still keep their distance
    // instead of catching up on the missed turns; 16 ms leaves a little room below the period.
    now += milliseconds(100); // a stall
    const auto began = Play(pacer, now, 3, milliseconds(2));
    EXPECT_GE(began[1] - began[0], milliseconds(16));
    EXPECT_GE(began[2] - began[1], milliseconds(16));
}

TEST(FramePacer, AfterASleepTheNextFrameBeginsAtOnce) {
    FramePacer pacer(60, false);
    Clock::time_point now{};
    Play(pacer, now, 5, milliseconds(2));
    now += std::chrono::seconds(3);
    pacer.Resume();
    EXPECT_EQ(pacer.NextTurn(now), now);
}

TEST(FramePacer, UnknownRefreshRateIsTakenAsSixty) {
    EXPECT_EQ(FramePacer(0, true).GetRate(), 60);
    EXPECT_EQ(FramePacer(144, true).GetRate(), 144);
}

// Vsync is trusted while the frames come at the display's rate, or slower (heavy frames); once
// half a second of frames came faster, the swaps plainly do not wait.
struct VsyncCase {
    const char* Name;
    Clock::duration Interval;
    bool Fails;
};

const VsyncCase VSYNC_CASES[] = {
    {"AtTheDisplayRate", microseconds(16667), false},
    {"SlowerHeavyFrames", milliseconds(40), false},
    {"FasterThanTheDisplay", milliseconds(4), true},
};

class FramePacerVsync : public testing::TestWithParam<VsyncCase> {};

TEST_P(FramePacerVsync, FallsBackToTheTimerOnlyWhenSwapsDoNotWait) {
    const VsyncCase& c = GetParam();
    FramePacer pacer(60, true);
    Clock::time_point now{};
    // The interval is passed as the frame's work, so it is the spacing wherever the pacer does not
    // hold a frame back. Sixty frames are a full second's worth at 60 Hz.
    Play(pacer, now, 60, c.Interval);
    EXPECT_EQ(pacer.TakeVsyncFailure(), c.Fails);
    EXPECT_FALSE(pacer.TakeVsyncFailure()); // said once
    EXPECT_EQ(pacer.GetMode(), c.Fails ? FramePacer::Mode::Timer : FramePacer::Mode::Vsync);
}

INSTANTIATE_TEST_SUITE_P(Table, FramePacerVsync, testing::ValuesIn(VSYNC_CASES),
                         [](const auto& tested) { return std::string(tested.param.Name); });

} // namespace
