#include "bench/game/SessionScript.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bench {

namespace {

// Where the loops stay: inside the paper of the play pose (about x 40..500, y 220..780), with
// a margin so that the spiral of grains around a pour point stays on the paper too.
constexpr float LEFT = 60.0f;
constexpr float RIGHT = 480.0f;
constexpr float TOP = 240.0f;
constexpr float BOTTOM = 760.0f;
constexpr float PI = std::numbers::pi_v<float>;

struct Point {
    float X = 0.0f;
    float Y = 0.0f;
};

// The loop's centre at a frame of the pour: a slow Lissajous walk over the free area, so that
// the loops sweep the whole paper and no spot gets a tower of sand.
Point CentreAt(const SessionPlan& plan, int frame) {
    const float radius = plan.LoopRadius;
    const float t = static_cast<float>(frame) / static_cast<float>(std::max(plan.PourFrames, 1));
    const float halfX = std::max((RIGHT - LEFT) * 0.5f - radius, 0.0f);
    const float halfY = std::max((BOTTOM - TOP) * 0.5f - radius, 0.0f);
    return {(LEFT + RIGHT) * 0.5f + halfX * std::sin(2.0f * PI * 3.0f * t),
            (TOP + BOTTOM) * 0.5f + halfY * std::sin(2.0f * PI * 2.0f * t + 0.5f * PI)};
}

void AddPointer(std::string& text, int frame, const char* event, Point point) {
    text += fmt::format("{} {} {} {}\n", frame, event, std::lround(point.X), std::lround(point.Y));
}

} // namespace

SessionScript MakeSessionScript(const SessionPlan& plan) {
    SessionScript script;
    std::string& text = script.Text;
    text += "# A generated session: looping strokes in every colour, End, Next.\n";
    const float step = plan.FingerSpeed / std::max(plan.LoopRadius, 1.0f); // radians per frame
    float angle = 0.0f;
    int frame = 1;
    // Each stroke: colour click, down, one move per frame, up, a short gap.
    while (frame + plan.StrokeFrames + 2 <= plan.PourFrames) {
        text += fmt::format("{} click Color{}\n", frame, script.Strokes % 4);
        ++frame;
        for (int i = 0; i <= plan.StrokeFrames; ++i, ++frame) {
            const Point centre = CentreAt(plan, frame);
            const Point finger{centre.X + plan.LoopRadius * std::cos(angle),
                               centre.Y + plan.LoopRadius * std::sin(angle)};
            AddPointer(text, frame, i == 0 ? "down" : "move", finger);
            angle += step;
        }
        text += fmt::format("{} up\n", frame);
        frame += plan.GapFrames;
        ++script.Strokes;
    }
    script.EndFrame = std::max(frame, plan.PourFrames);
    text += fmt::format("{} click End\n", script.EndFrame);
    script.NextFrame = script.EndFrame + plan.EndToNextFrames;
    text += fmt::format("{} click Next\n", script.NextFrame);
    script.Frames = script.NextFrame + plan.AfterNextFrames;
    return script;
}

} // namespace bench
