/*
 * Runs a table of texts through Excerpt and compares the result exactly, covering where a text is
 * cut and which bytes are escaped. Valid UTF-8 stays readable, while control characters and broken
 * sequences come out as visible escapes.
 */
#include "engine/core/Excerpt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* Name;
    // A std::string, since one row holds a NUL byte that would end a C string early.
    std::string Text;
    // Limit in characters of the text; the dots come on top, so five x's and a cut show as eight
    // characters.
    size_t Max;
    const char* Shown;
};

// What a message shows of text from outside: short, and nothing a terminal would act on.
const Case CASES[] = {
    {"PlainTextAsItIs", "heart.json", 40, "heart.json"},
    {"LongTextIsCut", std::string(10 << 20, 'x'), 5, "xxxxx..."},
    {"ExactlyTheLimitIsNotCut", "abcde", 5, "abcde"},
    {"TerminalEscapesAreEscaped", "\x1b]0;title\x07\x1b[2J", 40, "\\x1b]0;title\\x07\\x1b[2J"},
    {"NewlinesAndTabsAreEscaped", "a\nb\tc\rd", 40, "a\\nb\\tc\\rd"},
    {"BackslashIsDoubled", "C:\\x1b", 40, "C:\\\\x1b"},
    {"UnicodeStaysReadable", "Caf\xc3\xa9 \xe2\x98\x85", 40, "Caf\xc3\xa9 \xe2\x98\x85"},
    {"CutCountsCharactersNotBytes", "\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9..."},
    {"EightBitControlIsEscaped",
     "\xc2\x9b"
     "31m",
     40, "\\xc2\\x9b31m"},
    {"InvalidUtf8IsEscaped", "\xff\xfe\xc3", 40, "\\xff\\xfe\\xc3"},
    {"NulIsEscaped", std::string("a\0b", 3), 40, "a\\x00b"},
};

class ExcerptShows : public testing::TestWithParam<Case> {};

TEST_P(ExcerptShows, ShortPlainText) {
    const Case& c = GetParam();
    EXPECT_EQ(engine::Excerpt(c.Text, c.Max), c.Shown);
}

INSTANTIATE_TEST_SUITE_P(Table, ExcerptShows, testing::ValuesIn(CASES),
                         [](const auto& tested) { return std::string(tested.param.Name); });

} // namespace
