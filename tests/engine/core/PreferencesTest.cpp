#include "engine/core/Preferences.h"

#include "engine/core/Files.h"

#include <gtest/gtest.h>

#include "tests/TestFolder.h"

namespace {

using testing_support::TestFolder;

class PreferencesTest : public testing::Test {
protected:
    std::filesystem::path File() const { return _folder / "prefs.txt"; }

    // A saved file holding a few values, as a real run leaves it.
    void SaveSample() const {
        engine::Preferences prefs(File());
        prefs.SetInt("volume", 7);
        prefs.SetFloat("speed", 0.25f);
        prefs.SetString("name", "tab\there\nnew line \\ backslash");
        ASSERT_TRUE(prefs.Save());
    }

    TestFolder _folder;
};

TEST_F(PreferencesTest, SavedValuesComeBackTyped) {
    SaveSample();
    engine::Preferences loaded(File());
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.GetInt("volume"), 7);
    EXPECT_EQ(loaded.GetFloat("speed"), 0.25f);
    EXPECT_EQ(loaded.GetString("name"), "tab\there\nnew line \\ backslash");
    // Another type under the same key is not there.
    EXPECT_EQ(loaded.GetInt("speed", -1), -1);
    EXPECT_FALSE(loaded.IsDirty());
}

TEST_F(PreferencesTest, MissingFileIsAnEmptyStore) {
    engine::Preferences prefs(File());
    EXPECT_TRUE(prefs.Load());
    EXPECT_FALSE(prefs.HasKey("volume"));
}

TEST_F(PreferencesTest, DamagedFilesAreSetAsideNeverOverwritten) {
    struct Damage {
        const char* Name;
        std::string (*Apply)(const std::string& good);
        const char* Reason;
    };

    const Damage cases[] = {
        {"Torn", [](const std::string& good) { return good.substr(0, good.size() / 2); },
         "cut short"},
        {"Garbage", [](const std::string&) { return std::string("\x01\x02garbage"); },
         "not a preferences file"},
        {"FlippedByte",
         [](const std::string& good) {
             std::string bad = good;
             bad[30] ^= 0x20;
             return bad;
         },
         "checksum"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.Name);
        SaveSample();
        const std::string damaged = c.Apply(*engine::ReadFileText(File()));
        ASSERT_TRUE(engine::WriteFile(File(), damaged));

        engine::Preferences prefs(File());
        const auto loaded = prefs.Load();
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.Error().Message.find(c.Reason), std::string::npos)
            << loaded.Error().Message;
        EXPECT_FALSE(prefs.HasKey("volume"));
        // The damaged bytes are kept for a person to look at, and the next save is new.
        auto aside = File();
        aside += ".bad";
        EXPECT_EQ(*engine::ReadFileText(aside), damaged);
        EXPECT_FALSE(std::filesystem::exists(File()));
        std::filesystem::remove(aside);
    }
}

TEST_F(PreferencesTest, SecondDamagedFileDoesNotReplaceTheFirst) {
    for (const char* bytes : {"first", "second"}) {
        ASSERT_TRUE(engine::WriteFile(File(), std::string_view(bytes)));
        engine::Preferences prefs(File());
        EXPECT_FALSE(prefs.Load());
    }
    EXPECT_EQ(*engine::ReadFileText(_folder / "prefs.txt.bad"), "first");
    EXPECT_EQ(*engine::ReadFileText(_folder / "prefs.txt.bad2"), "second");
}

TEST_F(PreferencesTest, FailedSaveKeepsThePreviousFile) {
    SaveSample();
    const std::string before = *engine::ReadFileText(File());
    std::filesystem::create_directory(_folder / "prefs.txt.tmp");

    engine::Preferences prefs(File());
    ASSERT_TRUE(prefs.Load());
    prefs.SetInt("volume", 99);
    EXPECT_FALSE(prefs.Save());
    EXPECT_TRUE(prefs.IsDirty());
    EXPECT_EQ(*engine::ReadFileText(File()), before);
}

TEST_F(PreferencesTest, FullDiskKeepsThePreviousFileAndNamesTheReason) {
    SaveSample();
    const std::string before = *engine::ReadFileText(File());
    // The save's temporary file lands on a device that is always full: every write fails as on a
    // full disk, whoever runs the test.
    auto temporary = File();
    temporary += ".tmp";
    std::filesystem::create_symlink("/dev/full", temporary);

    engine::Preferences prefs(File());
    ASSERT_TRUE(prefs.Load());
    prefs.SetString("name", std::string(64 * 1024, 'x'));
    const auto saved = prefs.Save();
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.Error().Message.find("No space left on device"), std::string::npos)
        << saved.Error().Message;
    EXPECT_TRUE(prefs.IsDirty());
    EXPECT_EQ(*engine::ReadFileText(File()), before);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)))
        << "the failed save leaves nothing beside the file";
    // Once there is room again, the same store saves.
    ASSERT_TRUE(prefs.Save());
    engine::Preferences reloaded(File());
    ASSERT_TRUE(reloaded.Load());
    EXPECT_EQ(reloaded.GetString("name").size(), 64u * 1024u);
}

TEST_F(PreferencesTest, DeletedKeysStayDeletedAfterSave) {
    SaveSample();
    engine::Preferences prefs(File());
    ASSERT_TRUE(prefs.Load());
    prefs.DeleteKey("volume");
    ASSERT_TRUE(prefs.Save());
    engine::Preferences reloaded(File());
    ASSERT_TRUE(reloaded.Load());
    EXPECT_FALSE(reloaded.HasKey("volume"));
    EXPECT_TRUE(reloaded.HasKey("speed"));
}

} // namespace
