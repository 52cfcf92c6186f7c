/*
 * Gives the running gtest test a directory named after its suite and its own name, so that tests
 * with different names do not mix files. It needs a current test, as both names are read from
 * gtest.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testing_support {

/// A fresh, empty folder for one test, removed when the test ends.
class TestFolder {
public:
    TestFolder() {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const char* root = std::getenv("SANDPAPER_TEST_TMP");
        _path = std::filesystem::path(root != nullptr ? root : "/tmp/sandpaper-tests")
                / (std::string(test->test_suite_name()) + "." + test->name());
        std::filesystem::remove_all(_path);
        // Parameterised test names contain slashes, so this may create several levels.
        std::filesystem::create_directories(_path);
    }

    ~TestFolder() {
        // The overload taking an error code reports failure without throwing from the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }

    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& Path() const { return _path; }

    std::filesystem::path operator/(const std::string& name) const { return _path / name; }

private:
    std::filesystem::path _path;
};

} // namespace testing_support
