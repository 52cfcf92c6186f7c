#include "tools/soak/SoakPlayer.h"

#include "engine/core/Random.h"

#include <fmt/format.h>

#include <algorithm>

namespace tools {

namespace {

// The board in window pixels (540x960): where a finger pours sand.
constexpr float BOARD_LEFT = 60.0f;
constexpr float BOARD_RIGHT = 480.0f;
constexpr float BOARD_TOP = 240.0f;
constexpr float BOARD_BOTTOM = 760.0f;
constexpr int COLOR_COUNT = 4;
constexpr int LAST_FRAMES_KEPT_QUIET = 120; // the run ends with sand at rest, nothing half done

class Player {
public:
    Player(uint64_t seed, int frames)
        : _random(seed)
        , _frames(frames) {}

    std::string Play() {
        while (_frame < _frames - LAST_FRAMES_KEPT_QUIET) {
            Act(_random.Range(0, 100));
        }
        return _script;
    }

private:
    // The player presses only what is on the screen: the colour row and End while playing, Next
    // once the stage has ended. The report then counts every click the game did not answer.
    void Act(int roll) {
        if (roll < 55) {
            Stroke();
        } else if (roll < 65) {
            if (!_ended) {
                Line("click End");
                Wait(30, 240);
            }
            _ended = _random.Range(0, 4) == 0;
            if (!_ended) {
                Line("click Next");
            }
        } else if (roll < 72) {
            if (_ended) {
                Line("click Next");
                _ended = false;
            }
        } else if (roll < 78) {
            Line("pause");
            Wait(1, 120);
            Line("resume");
        } else if (roll < 83) {
            Line(fmt::format("safearea {} {} {} {}", _random.Range(0, 40), _random.Range(0, 90),
                             _random.Range(0, 40), _random.Range(0, 60)));
        }
        Wait(1, 45);
    }

    // A stroke over the board, in a colour picked first while the colour row is shown.
    void Stroke() {
        const int colour = _random.Range(0, COLOR_COUNT);
        if (!_ended) {
            Line(fmt::format("click Color{}", colour));
        }
        Wait(1, 5);
        const int length = std::min(_random.Range(5, 120), _frames - _frame);
        Line(fmt::format("drag {:.0f} {:.0f} {:.0f} {:.0f} {}", X(), Y(), X(), Y(), length));
        _frame += length + 1;
    }

    float X() { return _random.Range(BOARD_LEFT, BOARD_RIGHT); }

    float Y() { return _random.Range(BOARD_TOP, BOARD_BOTTOM); }

    void Line(const std::string& event) { _script += fmt::format("{} {}\n", _frame, event); }

    void Wait(int least, int most) { _frame += _random.Range(least, most + 1); }

    engine::RandomGenerator _random;
    int _frames;
    int _frame = 0;
    bool _ended = false; // End pressed and Next not yet
    std::string _script;
};

} // namespace

std::string MakeSoakScript(uint64_t seed, int frames) {
    return Player(seed, frames).Play();
}

} // namespace tools
