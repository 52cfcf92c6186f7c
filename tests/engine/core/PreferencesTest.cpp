/*
 * Saves and loads a preferences store through real files and checks what happens to the file on
 * disk when something goes wrong. Damaged files are moved aside under a new name, while unreadable
 * ones stay where they are and block later saves. A failed save must leave the previous file as it
 * was and the store still dirty. Most tests write with one store and read with a new one, so that
 * values have to pass through the disk.
 */
#include "engine/core/Preferences.h"

#include "engine/core/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "tests/FileSizeLimit.h"
#include "tests/TestFolder.h"

namespace {

using testing_support::TestFolder;

// Each test gets its own fixture and so its own folder, which starts without a preferences file.
class PreferencesTest : public testing::Test {
protected:
    std::filesystem::path File() const { return _folder / "prefs.txt"; }

    // A saved file holding a few values, as a real run leaves it.
    void SaveSample() const {
        // This store is gone when the method returns, so a test sees only what reached the disk.
        engine::Preferences prefs(File());
        prefs.SetInt("volume", 7);
        prefs.SetFloat("speed", 0.25f);
        // Tab, newline and backslash are there to prove that such characters survive saving.
        prefs.SetString("name", "tab\there\nnew line \\ backslash");
        // A failed assertion here leaves only this method; the calling test is marked failed but
        // runs on.
        ASSERT_TRUE(prefs.Save());
    }

    TestFolder _folder;
};

TEST_F(PreferencesTest, SavedValuesComeBackTyped) {
    SaveSample();
    engine::Preferences loaded(File());
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.GetInt("volume"), 7);
    // 0.25 has an exact binary form, so plain equality is fair.
    EXPECT_EQ(loaded.GetFloat("speed"), 0.25f);
    EXPECT_EQ(loaded.GetString("name"), "tab\there\nnew line \\ backslash");
    // Another type under the same key is not there.
    EXPECT_EQ(loaded.GetInt("speed", -1), -1);
    // Filling the store from its file does not count as a change to be saved.
    EXPECT_FALSE(loaded.IsDirty());
}

TEST_F(PreferencesTest, MissingFileIsAnEmptyStore) {
    engine::Preferences prefs(File());
    // No file is the normal state of a first run, so it is no error.
    EXPECT_TRUE(prefs.Load());
    EXPECT_FALSE(prefs.HasKey("volume"));
}

TEST_F(PreferencesTest, DamagedFilesAreSetAsideNeverOverwritten) {
    struct Damage {
        const char* Name;
        std::string (*Apply)(const std::string& good);
        // A part of the message that tells this kind of damage from the others.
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
             // Flips a single bit and keeps the length, so the file still looks whole and only the
             // checksum gives it away.
             bad[30] ^= 0x20;
             return bad;
         },
         "checksum"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.Name);
        // The previous round moved its file aside, so each round begins by writing a good one
        // again.
        SaveSample();
        const std::string damaged = c.Apply(*engine::ReadFileText(File()));
        ASSERT_TRUE(engine::WriteFile(File(), damaged));

        engine::Preferences prefs(File());
        const auto loaded = prefs.Load();
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.Error().Message.find(c.Reason), std::string::npos)
            << loaded.Error().Message;
        // Nothing from the damaged file may slip into the store, not even values that could still
        // be read.
        EXPECT_FALSE(prefs.HasKey("volume"));
        // The damaged bytes are kept for a person to look at, and the next save is new.
        auto aside = File();
        aside += ".bad";
        EXPECT_EQ(*engine::ReadFileText(aside), damaged);
        // Moved, not copied: the name is free for the next save.
        EXPECT_FALSE(std::filesystem::exists(File()));
        // Frees the .bad name for the next case, which would otherwise land on .bad2.
        std::filesystem::remove(aside);
    }
}

TEST_F(PreferencesTest, SecondDamagedFileDoesNotReplaceTheFirst) {
    // Neither text is a preferences file. The first is moved to .bad; the second finds that name
    // taken and goes to .bad2.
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

    engine::Preferences prefs(File());
    ASSERT_TRUE(prefs.Load());
    // Gives the store a value that differs from the file, so that a save which got through would
    // show.
    prefs.SetInt("volume", 99);
    {
        // Not a byte of the new file can be written.
        const testing_support::FileSizeLimit none(0);
        EXPECT_FALSE(prefs.Save());
    }
    // The change is still unsaved, so the store must go on saying so, and a later save can try
    // again.
    EXPECT_TRUE(prefs.IsDirty());
    EXPECT_EQ(*engine::ReadFileText(File()), before);
}

TEST_F(PreferencesTest, FullDiskKeepsThePreviousFileAndNamesTheReason) {
    SaveSample();
    const std::string before = *engine::ReadFileText(File());
    engine::Preferences prefs(File());
    ASSERT_TRUE(prefs.Load());
    // 65536 bytes, far over the 4096 allowed below, so the save breaks off part of the way
    // through.
    prefs.SetString("name", std::string(64 * 1024, 'x'));
    {
        // Every write past the first few kilobytes fails, as on a full disk.
        const testing_support::FileSizeLimit full(4096);
        const auto saved = prefs.Save();
        ASSERT_FALSE(saved);
        EXPECT_NE(saved.Error().Message.find("File too large"), std::string::npos)
            << saved.Error().Message;
    }
    EXPECT_TRUE(prefs.IsDirty());
    EXPECT_EQ(*engine::ReadFileText(File()), before);
    // Counts the entries in the folder: only the preferences file itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(_folder.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "the failed save leaves nothing beside the file";
    // Once there is room again, the same store saves.
    ASSERT_TRUE(prefs.Save());
    engine::Preferences reloaded(File());
    ASSERT_TRUE(reloaded.Load());
    EXPECT_EQ(reloaded.GetString("name").size(), 64u * 1024u);
}

// A file that is there but cannot be read holds values this run cannot see: saving over it would
// lose them. The store starts empty, says why, and refuses every save.
TEST_F(PreferencesTest, UnreadableFileIsKeptAndNeverSavedOver) {
    struct Plant {
        const char* Name;
        // Puts something unreadable under the file's name, which must be free at that point.
        void (*Make)(const std::filesystem::path& file);
        const char* Reason;
    };

    const Plant cases[] = {
        {"Folder",
         [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
         "is not a plain file"},
        // Reading a pipe with no writer would wait for ever: the game would never start.
        {"PipeWithNoWriter",
         [](const std::filesystem::path& file) { ::mkfifo(file.c_str(), 0600); },
         "is not a plain file"},
        {"TooLarge",
         [](const std::filesystem::path& file) {
             (void)engine::WriteFile(file,
                                     std::string(engine::Preferences::MAX_FILE_BYTES + 1, 'x'));
         },
         "is larger than"},
    };
    for (const Plant& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears what the previous case planted; creating the folder or the pipe needs the name to
        // be unused.
        std::filesystem::remove_all(File());
        c.Make(File());
        // Compares the type and not the content, since a folder or a pipe has no content to read
        // back here.
        const auto before = std::filesystem::status(File()).type();

        engine::Preferences prefs(File());
        const auto loaded = prefs.Load();
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.Error().Message.find(c.Reason), std::string::npos)
            << loaded.Error().Message;
        EXPECT_NE(loaded.Error().Message.find("kept as it is"), std::string::npos);
        // Changes the store so that there is something to save; the refusal then cannot be
        // mistaken for having nothing to do.
        prefs.SetInt("volume", 1);
        const auto saved = prefs.Save();
        ASSERT_FALSE(saved);
        EXPECT_NE(saved.Error().Message.find("saving would replace what it holds"),
                  std::string::npos)
            << saved.Error().Message;
        EXPECT_EQ(std::filesystem::status(File()).type(), before);
        // Setting aside is for files that were read and found damaged. This one was never read, so
        // it must not be moved.
        EXPECT_FALSE(std::filesystem::exists(_folder / "prefs.txt.bad"));
    }
}

// The attack as found: the file's mode is 000 and the game runs as a user who may write the
// folder but not read the file. Root reads anything, so the test drops to another user.
TEST_F(PreferencesTest, FileOfAnotherUserIsKeptAndNeverSavedOver) {
    SaveSample();
    // Read before the mode is taken away, as this process may not be able to afterwards.
    const std::string before = *engine::ReadFileText(File());
    ::chmod(File().c_str(), 0);
    ::chmod(_folder.Path().c_str(), 0777);
    // The block runs in a child process, so giving up root there does not touch the other tests.
    // The group is changed before the user, because without root the group could no longer be set.
    // The child prints the save's error, and the pattern wants the read failure and the refusal in
    // that one message.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                // A code of its own for failing to switch user, apart from the 1 that means the
                // store behaved wrongly.
                std::_Exit(2);
            }
            engine::Preferences prefs(File());
            const bool refusedToLoad = !prefs.Load();
            prefs.SetInt("volume", 1);
            const auto saved = prefs.Save();
            std::fprintf(stderr, "%s\n", saved ? "saved" : saved.Error().Message.c_str());
            std::_Exit(refusedToLoad && !saved ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Permission denied.*saving would replace what it holds");
    ::chmod(File().c_str(), 0644);
    EXPECT_EQ(*engine::ReadFileText(File()), before);
}

TEST_F(PreferencesTest, StoreWithoutAFolderSaysWhyItSavesNothing) {
    // Takes the reason there is no file, which Save later puts at the end of its error.
    engine::Preferences prefs = engine::Preferences::InMemory("HOME is not set");
    EXPECT_TRUE(prefs.Load());
    prefs.SetInt("volume", 3);
    // Values can be set and read as usual; only saving fails.
    EXPECT_EQ(prefs.GetInt("volume"), 3);
    const auto saved = prefs.Save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.Error().Message, "preferences are kept for this run only: HOME is not set");
}

TEST_F(PreferencesTest, DeletedKeysStayDeletedAfterSave) {
    SaveSample();
    engine::Preferences prefs(File());
    // Loaded first, because the keys not deleted must be in the store to be written again.
    ASSERT_TRUE(prefs.Load());
    prefs.DeleteKey("volume");
    ASSERT_TRUE(prefs.Save());
    engine::Preferences reloaded(File());
    ASSERT_TRUE(reloaded.Load());
    EXPECT_FALSE(reloaded.HasKey("volume"));
    // The save dropped the one key and kept its neighbour.
    EXPECT_TRUE(reloaded.HasKey("speed"));
}

} // namespace
