/*
 * Checks app::ParseInputScript, which turns the text of a script into events tied to frames, or
 * into an error whose message names the script, the line and the problem. A table of bad scripts
 * feeds one parameterized test that compares whole messages. The remaining tests parse good
 * scripts and look at the result, either as the full Events list or frame by frame through
 * EventsAt.
 */
#include "app/InputScript.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct BadLine {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* Name;
    std::string Text;
    const char* Message; // what the author of the script must read
};

const BadLine BAD_LINES[] = {
    {"UnknownEvent", "12 clik End", "script.txt:1: unknown event 'clik'"},
    {"FrameNotANumber", "x down 10 10", "script.txt:1: frame 'x' is not a number"},
    {"NegativeFrame", "-1 up", "script.txt:1: frame '-1' is not a number"},
    {"FrameTooLarge", "99999999999 up", "script.txt:1: frame '99999999999' is not a number"},
    {"MissingCoordinate", "3 down 10", "script.txt:1: 'down' needs X and Y"},
    {"ExtraCoordinate", "3 move 10 10 10", "script.txt:1: 'move' takes only X and Y"},
    {"CoordinateNotANumber", "3 move 10 ten", "script.txt:1: 'ten' is not a pixel coordinate"},
    {"CoordinateNotFinite", "3 move 10 inf", "script.txt:1: 'inf' is not a pixel coordinate"},
    {"UpWithArguments", "3 up 1", "script.txt:1: 'up' takes no arguments"},
    {"NegativeDragLength", "3 drag 0 0 9 9 -4", "script.txt:1: drag length must be at least 1"},
    {"DragTooShort", "3 drag 0 0 9 9", "script.txt:1: 'drag' needs X0 Y0 X1 Y1 FRAMES"},
    {"ClickWithoutName", "3 click", "script.txt:1: 'click' needs a NAME"},
    {"FocusMaybe", "3 focus maybe", "script.txt:1: 'focus' needs on or off, got 'maybe'"},
    {"NegativeInset", "3 safearea 0 -1 0 0", "script.txt:1: safe-area insets must not be negative"},
    {"OnlyAFrame", "3", "script.txt:1: an event is missing after frame 3"},
    {"LaterLineNamed", "# comment\n1 up\n\n2 jump", "script.txt:4: unknown event 'jump'"},
    // What a hostile script puts in a field is shown short and escaped, never echoed whole.
    {"HugeFrameIsCut", std::string(10 << 20, '9') + " up",
     "script.txt:1: frame '9999999999999999999999999999999999999999...' is not a number"},
    {"EscapesInAnEvent", "3 \x1b[2J up", "script.txt:1: unknown event '\\x1b[2J'"},
    {"EscapesInACoordinate", "3 move 1 \x1b]0;x\x07",
     "script.txt:1: '\\x1b]0;x\\x07' is not a pixel coordinate"},
    {"EscapesInAFocus", "3 focus \x1b[0m", "script.txt:1: 'focus' needs on or off, got '\\x1b[0m'"},
    {"HugeClickName", "3 click " + std::string(1 << 20, 'A'),
     "script.txt:1: a NAME has at most 64 characters and no control characters, got "
     "'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA...'"},
    {"ControlInAKeyName", "3 key a\x07",
     "script.txt:1: a NAME has at most 64 characters and no control characters, got 'a\\x07'"},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so a row shows as
// its Name and not as a dump of the struct's bytes.
void PrintTo(const BadLine& c, std::ostream* out) {
    *out << c.Name;
}

class InputScriptRefuses : public testing::TestWithParam<BadLine> {};

TEST_P(InputScriptRefuses, NamesFileLineAndProblem) {
    const BadLine& c = GetParam();
    const auto parsed = app::ParseInputScript("script.txt", c.Text);
    // Stops the test if the script was accepted, so Error() is read only from a refused parse.
    ASSERT_FALSE(parsed);
    // The whole message is compared, so a change of wording in the parser needs the same change in
    // the table.
    EXPECT_EQ(parsed.Error().Message, c.Message);
}

INSTANTIATE_TEST_SUITE_P(Table, InputScriptRefuses, testing::ValuesIn(BAD_LINES),
                         [](const auto& tested) { return std::string(tested.param.Name); });

// A drag over 3 frames gives 5 events: the down at frame 10, moves at 11, 12 and 13, and the up.
TEST(InputScript, DragIsADownAMovePerFrameAndAnUp) {
    const auto parsed = app::ParseInputScript("s", "10 drag 0 0 30 -60 3\n");
    ASSERT_TRUE(parsed);
    const auto& events = parsed->Events;
    ASSERT_EQ(events.size(), 5U);
    // std::get throws if the event is of another kind, which fails the test.
    const auto pointer = [&](size_t i) {
        return std::get<engine::PointerEvent>(events[i].Event);
    };
    EXPECT_EQ(events[0].Frame, 10);
    EXPECT_EQ(pointer(0).Phase, engine::PointerPhase::Down);
    EXPECT_EQ(pointer(0).Position, glm::vec2(0.0f, 0.0f));
    for (size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(events[i].Frame, 10 + static_cast<int>(i));
        EXPECT_EQ(pointer(i).Phase, engine::PointerPhase::Move);
    }
    // One third of the way from (0, 0) to (30, -60), as the moves are evenly spaced.
    EXPECT_EQ(pointer(1).Position, glm::vec2(10.0f, -20.0f));
    EXPECT_EQ(pointer(3).Position, glm::vec2(30.0f, -60.0f));
    // The up adds no frame of its own: it shares frame 13 with the last move.
    EXPECT_EQ(events[4].Frame, 13);
    EXPECT_EQ(pointer(4).Phase, engine::PointerPhase::Up);
}

TEST(InputScript, UpLiftsThePointerWhereItIs) {
    // Lines out of frame order, as an author may write them: the up follows the move in due order.
    const auto parsed = app::ParseInputScript("s", "1 up\n"
                                                   "20 up\n"
                                                   "10 down 329 878\n"
                                                   "12 move 300 870\n"
                                                   "30 drag 5 6 7 8 2\n"
                                                   "40 up\n");
    ASSERT_TRUE(parsed);
    const auto upAt = [&](int frame) {
        const auto due = parsed->EventsAt(frame);
        EXPECT_EQ(due.size(), 1U);
        const auto& pointer = std::get<engine::PointerEvent>(due.back());
        EXPECT_EQ(pointer.Phase, engine::PointerPhase::Up);
        return pointer.Position;
    };
    EXPECT_EQ(upAt(1), glm::vec2(0.0f, 0.0f)); // nothing before it
    // The move at frame 12 is the last pointer event before frame 20, though its line stands below
    // "20 up".
    EXPECT_EQ(upAt(20), glm::vec2(300.0f, 870.0f));
    // The drag starts at frame 30 and lasts 2 frames, so by frame 40 the pointer rests at its end
    // point.
    EXPECT_EQ(upAt(40), glm::vec2(7.0f, 8.0f));
}

// The script also mixes in leading spaces, a tab between fields and a trailing comment, none of
// which may change the events.
TEST(InputScript, EventsComeDueByFrameKeepingFileOrderWithinAFrame) {
    const auto parsed = app::ParseInputScript("s", "  5 click End   # the end button\n"
                                                   "2\tkey space\n"
                                                   "5 pause\n"
                                                   "5 safearea 0 44 0 34\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->EventsAt(2).size(), 1U);
    const auto atFive = parsed->EventsAt(5);
    // Must hold before the three events are indexed below.
    ASSERT_EQ(atFive.size(), 3U);
    EXPECT_EQ(std::get<engine::ClickEvent>(atFive[0]).Target, "End");
    EXPECT_EQ(std::get<engine::AppEvent>(atFive[1]).State, engine::AppState::Paused);
    EXPECT_EQ(std::get<engine::SafeAreaEvent>(atFive[2]).Insets.Top, 44.0f);
    EXPECT_TRUE(parsed->EventsAt(3).empty());
    // Counts the events due at frame 3 or later: the three at frame 5, without the key at frame 2.
    EXPECT_EQ(parsed->CountFrom(3), 3);
}

} // namespace
