#include "app/FramePacer.h"

#include <algorithm>
#include <utility>

namespace app {

namespace {

constexpr int ASSUMED_RATE = 60;

} // namespace

FramePacer::FramePacer(int refreshHz, bool vsyncAccepted)
    : _rate(refreshHz > 0 ? refreshHz : ASSUMED_RATE)
    , _period(
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / _rate)))
    , _mode(vsyncAccepted ? Mode::Vsync : Mode::Timer) {}

FramePacer::Clock::time_point FramePacer::NextTurn(Clock::time_point now) {
    if (!_started) {
        _started = true;
        _lastTurn = now;
        return now;
    }
    if (_mode == Mode::Vsync) {
        Watch(now - _lastTurn);
        _lastTurn = now;
        return now;
    }
    // The turn follows the last turn, not the moment the frame actually began: the cadence stays
    // steady whatever the sleep's slack.
    Clock::time_point turn = _lastTurn + _period;
    if (now > turn + _period) {
        turn = now;
    }
    _lastTurn = turn;
    return std::max(turn, now);
}

void FramePacer::Resume() {
    _started = false;
    _watchedCount = 0;
}

bool FramePacer::TakeVsyncFailure() {
    return std::exchange(_vsyncFailed, false);
}

void FramePacer::Watch(Clock::duration interval) {
    _intervals[_watchedCount % WATCHED] = interval;
    ++_watchedCount;
    if (_watchedCount < WATCHED) {
        return;
    }
    // Most frames faster than the display shows them: the swap did not wait. A slow frame (heavy
    // work) is no evidence either way, so the median is what is judged.
    std::array<Clock::duration, WATCHED> sorted = _intervals;
    std::nth_element(sorted.begin(), sorted.begin() + WATCHED / 2, sorted.end());
    if (sorted[WATCHED / 2] < _period * 8 / 10) {
        _mode = Mode::Timer;
        _vsyncFailed = true;
    }
}

} // namespace app
