/*
 * Turns a text script into input events ordered by frame and hands them out frame by frame.
 * ParseInputScript cuts the comment off a line, splits the rest into fields and gives them to a
 * LineParser, which checks the frame number, picks a method by the event word and returns the
 * line's events or an error that starts with the file and line. The first error ends the parse.
 * After the last line the events are sorted, and only then does a bare `up` get its position;
 * EventsAt relies on the same order.
 */
#include "app/InputScript.h"

#include "engine/core/Excerpt.h"
#include "engine/core/Screen.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace app {

namespace {

using velmora::Error;
using velmora::Result;

// The largest frame a script may name: about nine days at 60 frames a second, and far from
// overflowing when a drag's length is added.
constexpr int MAX_FRAME = 50'000'000;
// Holds for both signs, since ParseCoordinate compares the absolute value, and for safe-area
// insets as well.
constexpr float MAX_COORDINATE = 1.0e6f;
// A drag becomes one event per frame: the events of a whole script are capped, so a short line
// cannot make the game hold millions of them (over four hours of dragging at 60 frames a second).
constexpr size_t MAX_EVENTS = 1'000'000;
// Where a bare `up` lifts the finger until the script is sorted: then it is where the pointer is.
constexpr glm::vec2 UNPLACED{std::numeric_limits<float>::quiet_NaN()};
constexpr size_t MAX_NAME_LENGTH = 64; // of a key or a UI element

// The fields are views, so the text behind `line` must outlive them. Carriage returns count as
// blanks, which lets files with Windows line ends parse; a line of blanks gives no fields.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos) {
            break;
        }
        // The last field may have no blank after it: the search then gives npos, and min brings
        // that back to the line's length.
        const size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

// The whole text must be one number that fits an int: "12a", "+5" and an empty field are refused.
// "-3" is accepted here, so callers check the range themselves.
std::optional<int> ParseWhole(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<float> ParseCoordinate(std::string_view text) {
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan". A NaN must not get through, because that is how a
    // bare `up` is marked until it is placed.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)
        || std::fabs(value) > MAX_COORDINATE) {
        return std::nullopt;
    }
    return value;
}

// Reads one script line into events; `where` is "FILE:LINE" for messages.
class LineParser {
public:
    // Needs at least one field: Parse reads the first without checking, and ParseInputScript skips
    // empty lines.
    LineParser(std::string where, std::vector<std::string_view> fields)
        : _where(std::move(where))
        , _fields(std::move(fields)) {}

    Result<std::vector<ScriptEvent>> Parse() {
        const std::optional<int> frame = ParseWhole(_fields[0]);
        if (!frame || *frame < 0) {
            return Fail("frame '{}' is not a number", engine::Excerpt(_fields[0]));
        }
        if (*frame > MAX_FRAME) {
            return Fail("frame {} is past the last frame a script may name ({})", *frame,
                        MAX_FRAME);
        }
        _frame = *frame;
        if (_fields.size() < 2) {
            return Fail("an event is missing after frame {}", _frame);
        }
        const std::string_view event = _fields[1];
        if (event == "down" || event == "move") {
            return Pointer(event == "down" ? engine::PointerPhase::Down
                                           : engine::PointerPhase::Move);
        }
        if (event == "up") {
            // Carries no position of its own; ReleaseWherePointerIs fills it in after the sort.
            return Single(0, engine::PointerEvent{engine::PointerPhase::Up, 0, UNPLACED});
        }
        if (event == "drag") {
            return Drag();
        }
        if (event == "key" || event == "click") {
            return Named(event);
        }
        if (event == "pause" || event == "resume") {
            const auto state =
                event == "pause" ? engine::AppState::Paused : engine::AppState::Resumed;
            return Single(0, engine::AppEvent{state});
        }
        if (event == "focus") {
            return Focus();
        }
        if (event == "safearea") {
            return SafeArea();
        }
        return Fail("unknown event '{}'", engine::Excerpt(event));
    }

private:
    template <class... Args>
    Error Fail(fmt::format_string<Args...> format, Args&&... args) const {
        // The message is formatted first and passed on as an argument, so braces in echoed script
        // text are not taken for a format string.
        return Error("{}: {}", _where, fmt::format(format, std::forward<Args>(args)...));
    }

    // The event's arguments, or an error when there are not exactly `count` of them.
    Result<std::vector<std::string_view>> Arguments(size_t count, std::string_view needs) const {
        const std::string_view event = _fields[1];
        // The frame and the event word are the first two fields. Parse has made sure both exist;
        // with fewer, this unsigned subtraction would wrap to a huge count.
        if (_fields.size() - 2 < count) {
            return Fail("'{}' needs {}", event, needs);
        }
        if (_fields.size() - 2 > count) {
            return count == 0 ? Fail("'{}' takes no arguments", event)
                              : Fail("'{}' takes only {}", event, needs);
        }
        return std::vector<std::string_view>(_fields.begin() + 2, _fields.end());
    }

    Result<std::vector<float>> Coordinates(size_t count, std::string_view needs) const {
        Result<std::vector<std::string_view>> arguments = Arguments(count, needs);
        if (!arguments) {
            return arguments.Error();
        }
        std::vector<float> values;
        for (const std::string_view argument : *arguments) {
            const std::optional<float> value = ParseCoordinate(argument);
            if (!value) {
                return Fail("'{}' is not a pixel coordinate", engine::Excerpt(argument));
            }
            values.push_back(*value);
        }
        return values;
    }

    // For events that stand alone: anything after the event word is an error, so `up 5 7` is
    // refused.
    Result<std::vector<ScriptEvent>> Single(int frameOffset, engine::InputEvent event) {
        if (Result<std::vector<std::string_view>> none = Arguments(0, ""); !none) {
            return none.Error();
        }
        return std::vector<ScriptEvent>{{_frame + frameOffset, std::move(event)}};
    }

    Result<std::vector<ScriptEvent>> Pointer(engine::PointerPhase phase) {
        Result<std::vector<float>> xy = Coordinates(2, "X and Y");
        if (!xy) {
            return xy.Error();
        }
        const glm::vec2 position((*xy)[0], (*xy)[1]);
        return std::vector<ScriptEvent>{{_frame, engine::PointerEvent{phase, 0, position}}};
    }

    Result<std::vector<ScriptEvent>> Drag() {
        // Seven fields are the frame, the word `drag`, four coordinates and the length.
        if (_fields.size() == 7) {
            const std::optional<int> length = ParseWhole(_fields[6]);
            if (!length || *length < 1) {
                return Fail("drag length must be at least 1");
            }
            // Checked before any event is built, which bounds the memory one line can take. The
            // last frame is then at most 50,000,000 + 1,000,000, well within an int.
            if (*length > static_cast<int>(MAX_EVENTS)) {
                return Fail("drag length must be at most {}", MAX_EVENTS);
            }
            // The length is a frame count, not a coordinate; with it gone, exactly the four values
            // that Coordinates expects are left.
            _fields.pop_back();
            Result<std::vector<float>> xy = Coordinates(4, "X0 Y0 X1 Y1 FRAMES");
            if (!xy) {
                return xy.Error();
            }
            return DragEvents(*xy, *length);
        }
        return Fail("'drag' needs X0 Y0 X1 Y1 FRAMES");
    }

    // Gives length + 2 events. `10 drag 0 0 100 0 4` presses at frame 10, moves at frames 11 to 14
    // with X at 25, 50, 75 and 100, and lifts at frame 14.
    std::vector<ScriptEvent> DragEvents(const std::vector<float>& xy, int length) const {
        const glm::vec2 from(xy[0], xy[1]);
        const glm::vec2 to(xy[2], xy[3]);
        std::vector<ScriptEvent> events;
        events.push_back({_frame, engine::PointerEvent{engine::PointerPhase::Down, 0, from}});
        for (int step = 1; step <= length; ++step) {
            const float t = static_cast<float>(step) / static_cast<float>(length);
            const glm::vec2 position = from + (to - from) * t;
            events.push_back(
                {_frame + step, engine::PointerEvent{engine::PointerPhase::Move, 0, position}});
        }
        // Shares its frame with the last move and must stay behind it; the stable sort keeps that
        // order. It uses `to` itself, free of the rounding in the steps.
        events.push_back({_frame + length, engine::PointerEvent{engine::PointerPhase::Up, 0, to}});
        return events;
    }

    Result<std::vector<ScriptEvent>> Named(std::string_view event) {
        Result<std::vector<std::string_view>> name = Arguments(1, "a NAME");
        if (!name) {
            return name.Error();
        }
        const std::string text((*name)[0]);
        // Names are echoed wherever a press is reported: short and plain, or refused here.
        if (text.size() > MAX_NAME_LENGTH || std::any_of(text.begin(), text.end(), [](char c) {
                // Where char is signed, bytes from 0x80 up are negative and would pass for control
                // characters without the cast. This way UTF-8 names are accepted, with their
                // length counted in bytes.
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
            })) {
            return Fail("a NAME has at most {} characters and no control characters, got '{}'",
                        MAX_NAME_LENGTH, engine::Excerpt(text));
        }
        if (event == "key") {
            // Keys go by their lower-case names, as the window gives them; a script may write
            // them in any case.
            std::string key = text;
            // The parameter is unsigned char because tolower is undefined for other negative
            // values than EOF.
            std::transform(key.begin(), key.end(), key.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return std::vector<ScriptEvent>{{_frame, engine::KeyEvent{std::move(key)}}};
        }
        // Unlike a key, a click target keeps the case it was written in.
        return std::vector<ScriptEvent>{{_frame, engine::ClickEvent{text}}};
    }

    Result<std::vector<ScriptEvent>> Focus() {
        Result<std::vector<std::string_view>> state = Arguments(1, "on or off");
        if (!state) {
            return state.Error();
        }
        const std::string_view value = (*state)[0];
        if (value != "on" && value != "off") {
            return Fail("'focus' needs on or off, got '{}'", engine::Excerpt(value));
        }
        const auto focus = value == "on" ? engine::AppState::Focused : engine::AppState::Unfocused;
        return std::vector<ScriptEvent>{{_frame, engine::AppEvent{focus}}};
    }

    Result<std::vector<ScriptEvent>> SafeArea() {
        Result<std::vector<float>> insets = Coordinates(4, "LEFT TOP RIGHT BOTTOM");
        if (!insets) {
            return insets.Error();
        }
        // Coordinates lets negative numbers through, as pointer positions may have them, so insets
        // need this check of their own.
        if (std::any_of(insets->begin(), insets->end(), [](float v) { return v < 0.0f; })) {
            return Fail("safe-area insets must not be negative");
        }
        const engine::SafeAreaInsets value{(*insets)[0], (*insets)[1], (*insets)[2], (*insets)[3]};
        return std::vector<ScriptEvent>{{_frame, engine::SafeAreaEvent{value}}};
    }

    std::string _where;
    // Views into the script's text, which has to outlive the parser.
    std::vector<std::string_view> _fields;
    int _frame = 0;
};

// A finger lifts where it is: each bare `up` takes the position of the pointer's last event before
// it in due order (the origin when there is none).
void ReleaseWherePointerIs(std::vector<ScriptEvent>& events) {
    glm::vec2 at{0.0f};
    for (ScriptEvent& event : events) {
        if (auto* pointer = std::get_if<engine::PointerEvent>(&event.Event)) {
            // Only a bare `up` has NaN here, since parsed coordinates are finite. After a move to
            // 9 9, it lifts at 9 9.
            if (std::isnan(pointer->Position.x)) {
                pointer->Position = at;
            }
            at = pointer->Position;
        }
    }
}

} // namespace

std::vector<engine::InputEvent> InputScript::EventsAt(int frame) const {
    std::vector<engine::InputEvent> due;
    // The binary search needs Events sorted by frame, as ParseInputScript leaves them. A frame
    // without events gives an empty list.
    const auto first = std::lower_bound(Events.begin(), Events.end(), frame,
                                        [](const ScriptEvent& e, int f) { return e.Frame < f; });
    for (auto it = first; it != Events.end() && it->Frame == frame; ++it) {
        due.push_back(it->Event);
    }
    return due;
}

// Events on `frame` itself are included: with events at frames 3, 5, 5 and 9, counting from 5
// gives 3.
int InputScript::CountFrom(int frame) const {
    return static_cast<int>(std::count_if(
        Events.begin(), Events.end(), [frame](const ScriptEvent& e) { return e.Frame >= frame; }));
}

Result<InputScript> ParseInputScript(std::string_view fileName, std::string_view text) {
    InputScript script;
    int lineNumber = 0;
    size_t start = 0;
    // The last line puts start one past the text's size, which ends the loop. Text ending in a
    // newline makes one more pass over an empty line, where start equals the size and substr is
    // still valid.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank and comment lines are skipped, so messages name the line as an
        // editor shows it.
        ++lineNumber;
        // A # starts a comment anywhere, even inside a name. Without one, find gives npos and the
        // whole line is kept.
        line = line.substr(0, line.find('#'));
        std::vector<std::string_view> fields = SplitFields(line);
        if (fields.empty()) {
            continue;
        }
        LineParser parser(fmt::format("{}:{}", fileName, lineNumber), std::move(fields));
        Result<std::vector<ScriptEvent>> events = parser.Parse();
        if (!events) {
            return events.Error();
        }
        // Checked before the events are added, so the list never grows past the cap. A drag of
        // 1,000,000 frames makes 1,000,002 events and is refused here.
        if (script.Events.size() + events->size() > MAX_EVENTS) {
            return Error("{}:{}: the script holds more than {} events", fileName, lineNumber,
                         MAX_EVENTS);
        }
        script.Events.insert(script.Events.end(), events->begin(), events->end());
    }
    // Due order: by frame, and within a frame in the file's order.
    std::stable_sort(script.Events.begin(), script.Events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.Frame < b.Frame; });
    // Has to follow the sort: a line further down the file may be due earlier, and an `up` goes by
    // what came before it in time.
    ReleaseWherePointerIs(script.Events);
    return script;
}

} // namespace app
