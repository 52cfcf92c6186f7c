#pragma once

#include <array>
#include <chrono>
#include <cstddef>

namespace app {

/// Paces a window's frames at the display's rate: by the display's vertical sync where the swap
/// waits for it, else by a steady timer. A driver may accept vsync and still not wait (a virtual
/// display such as Xvfb does), so while it trusts vsync the pacer watches the intervals between
/// frames, and once most of half a second of frames came faster than the display can show them,
/// it paces them itself. Pure arithmetic on the times it is given; main thread.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    enum class Mode {
        Vsync, // the swap waits for the display
        Timer, // the pacer waits for each frame's turn
    };

    /// A display of refreshHz frames per second (0 when it does not say: 60 is taken), and
    /// whether the driver accepted swaps that wait for its vertical sync.
    FramePacer(int refreshHz, bool vsyncAccepted);

    /// When the next frame may begin: now under vsync, else one period after the last frame's
    /// turn (at once when that is more than a period past, so a slow frame is not made up for
    /// by a burst). Counts the frame as begun then.
    Clock::time_point NextTurn(Clock::time_point now);

    /// The frames go on after a sleep: the next one begins at once, and the time asleep is no
    /// interval.
    void Resume();

    /// True once, when the pacer found that the swaps do not wait: the caller turns vsync off.
    bool TakeVsyncFailure();

    Mode GetMode() const { return _mode; }

    /// The display's frame time.
    Clock::duration GetPeriod() const { return _period; }

    int GetRate() const { return _rate; }

private:
    static constexpr size_t WATCHED = 30;

    void Watch(Clock::duration interval);

    int _rate;
    Clock::duration _period;
    Mode _mode;
    bool _vsyncFailed = false;
    bool _started = false;
    Clock::time_point _lastTurn;
    std::array<Clock::duration, WATCHED> _intervals{};
    size_t _watchedCount = 0;
};

} // namespace app
