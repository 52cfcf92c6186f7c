/*
 * Checks how a comma-separated list of SDK names is turned into one flag per known SDK and a list
 * of the names it does not know.
 */
#include "engine/sdk/SdkFailures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ListCase {
    const char* Name;
    const char* List;
    bool Social;
    bool Analytics;
    std::vector<std::string> Unknown;
};

// Found by GoogleTest through the argument's type, so a failing case prints its name instead of
// its raw bytes.
void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.Name;
}

// Spaces around a name are dropped and empty names are skipped. Case matters: "Analytics" sets no
// flag and lands in Unknown, which keeps the order of the list.
const ListCase LISTS[] = {
    {"Empty", "", false, false, {}},
    {"Social", "social", true, false, {}},
    {"BothInAnyOrder", "analytics,social", true, true, {}},
    {"SpacesAndEmptyNames", " social , ,analytics ", true, true, {}},
    {"UnknownNamesAreKept", "social,ads,Analytics", true, false, {"ads", "Analytics"}},
};

class SdkFailuresParse : public testing::TestWithParam<ListCase> {};

TEST_P(SdkFailuresParse, NamesTheFailingSdks) {
    const ListCase& c = GetParam();
    const engine::SdkFailures failures = engine::SdkFailures::Parse(c.List);
    EXPECT_EQ(failures.Social, c.Social);
    EXPECT_EQ(failures.Analytics, c.Analytics);
    EXPECT_EQ(failures.Unknown, c.Unknown);
}

INSTANTIATE_TEST_SUITE_P(Table, SdkFailuresParse, testing::ValuesIn(LISTS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

} // namespace
