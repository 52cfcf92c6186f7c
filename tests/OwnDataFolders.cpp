// Linked into every test binary: the process gets data, cache, configuration and pictures folders
// of its own for its whole run, so no test saves preferences or pictures into the developer's real
// folders, and two test processes never share one. The XDG variables carry them to the game's own
// processes too.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char* RUN_FOLDER = "SANDPAPER_TEST_RUN_FOLDER";

class OwnDataFolders final : public testing::Environment {
public:
    void SetUp() override {
        // A process this one started (a death test's child) shares its parent's folders.
        if (const char* inherited = std::getenv(RUN_FOLDER); inherited != nullptr) {
            return;
        }
        const char* root = std::getenv("SANDPAPER_TEST_TMP");
        const std::filesystem::path parent =
            root != nullptr && root[0] == '/' ? root : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(parent);
        // mkdtemp: a new folder only this user can enter, under a name no one can guess.
        std::string folder = (parent / "run-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr) << "cannot make a folder in " << parent;
        _folder = folder;
        ::setenv(RUN_FOLDER, folder.c_str(), 1);
        for (const auto& [variable, name] :
             {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CACHE_HOME", "cache"},
              std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_PICTURES_DIR", "pictures"}}) {
            std::filesystem::create_directory(_folder / name);
            ::setenv(variable, (_folder / name).c_str(), 1);
        }
    }

    void TearDown() override {
        if (!_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(_folder, ignored);
        }
    }

private:
    std::filesystem::path _folder;
};

[[maybe_unused]] testing::Environment* const OWN_DATA_FOLDERS =
    testing::AddGlobalTestEnvironment(new OwnDataFolders);

} // namespace
