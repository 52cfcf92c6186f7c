/*
 * Checks which cache and data folders are chosen for a given environment, and that the test run
 * itself is kept away from the developer's real ones. The table sets three variables per row and
 * then asks for both folders, which are worked out from the variables as they stand at that
 * moment. The last test sets nothing and looks at the environment the run was started with.
 */
#include "engine/core/Paths.h"

#include <gtest/gtest.h>

#include "tests/ScopedEnvironment.h"

namespace {

// One environment and the two folders it must lead to.
struct Environment {
    const char* Name;
    const char* Home;     // null: unset
    const char* XdgCache; // null: unset
    const char* XdgData;  // null: unset
    const char* Cache;    // the folder, or null when there is none
    const char* Data;
};

// The XDG rules, and no fallback to a folder that every user of the machine shares.
const Environment ENVIRONMENTS[] = {
    {"HomeOnly", "/home/ann", nullptr, nullptr, "/home/ann/.cache/sandpaper",
     "/home/ann/.local/share/sandpaper"},
    {"XdgWins", "/home/ann", "/fast/cache", "/keep", "/fast/cache/sandpaper", "/keep/sandpaper"},
    {"RelativeXdgIgnored", "/home/ann", "cache", "data", "/home/ann/.cache/sandpaper",
     "/home/ann/.local/share/sandpaper"},
    {"XdgWithoutHome", nullptr, "/fast/cache", "/keep", "/fast/cache/sandpaper", "/keep/sandpaper"},
    {"NoHome", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"EmptyHome", "", nullptr, nullptr, nullptr, nullptr},
    {"RelativeHome", "ann", nullptr, nullptr, nullptr, nullptr},
};

class PathsFollow : public testing::TestWithParam<Environment> {};

TEST_P(PathsFollow, XdgRulesWithoutASharedFallback) {
    const Environment& c = GetParam();
    testing_support::ScopedEnvironment environment;
    // All three variables are set in every row, with null clearing one, so that nothing from the
    // developer's shell leaks into the result.
    environment.Set("HOME", c.Home);
    environment.Set("XDG_CACHE_HOME", c.XdgCache);
    environment.Set("XDG_DATA_HOME", c.XdgData);

    const auto cache = engine::Paths::TemporaryCacheFolder();
    const auto data = engine::Paths::PersistentDataFolder();
    // A null Cache stands for both folders missing. That fits the table, where the two are null
    // together; a row lacking only one would need its own check.
    if (c.Cache == nullptr) {
        ASSERT_FALSE(cache);
        EXPECT_EQ(cache.Error().Message,
                  "neither XDG_CACHE_HOME nor HOME names an absolute folder");
        ASSERT_FALSE(data);
        EXPECT_EQ(data.Error().Message, "neither XDG_DATA_HOME nor HOME names an absolute folder");
        return;
    }
    ASSERT_TRUE(cache) << cache.Error().Message;
    ASSERT_TRUE(data) << data.Error().Message;
    // The application's folder name is appended to an XDG folder directly, but to HOME only after
    // the standard subfolder: /keep/sandpaper against /home/ann/.local/share/sandpaper.
    EXPECT_EQ(cache->string(), c.Cache);
    EXPECT_EQ(data->string(), c.Data);
}

INSTANTIATE_TEST_SUITE_P(Table, PathsFollow, testing::ValuesIn(ENVIRONMENTS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

} // namespace

namespace {

// The test run itself: whatever a test saves lands in folders of this process, never in the
// developer's own (see tests/OwnDataFolders.cpp).
TEST(TestRun, SavesNothingIntoTheDevelopersFolders) {
    const auto data = engine::Paths::PersistentDataFolder();
    const auto cache = engine::Paths::TemporaryCacheFolder();
    ASSERT_TRUE(data && cache);
    const char* home = std::getenv("HOME");
    for (const std::filesystem::path& folder : {*data, *cache}) {
        SCOPED_TRACE(folder.string());
        // The mark of a folder made for one run.
        EXPECT_NE(folder.string().find("/run-"), std::string::npos);
        // HOME may be unset, and building a string from null is undefined. An empty or relative
        // HOME names no folder of the developer's to compare with.
        if (home != nullptr && home[0] == '/') {
            EXPECT_FALSE(folder.string().starts_with(std::string(home) + "/.local"));
            EXPECT_FALSE(folder.string().starts_with(std::string(home) + "/.cache"));
        }
    }
    // Were they the same, clearing the cache would take saved data with it.
    EXPECT_NE(*data, *cache);
}

} // namespace
