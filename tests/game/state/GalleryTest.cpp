/*
 * Checks how pictures are stored on disk, named, listed and deleted, against real files in a
 * temporary folder made anew by each test that needs one. Keep turns a base name and bytes into a
 * new file and returns its path, which the tests then read back, compare by file name or hand to
 * Delete. PictureName is checked apart from the disk, as it takes nothing but a stage name and a
 * broken-down time. List is checked both for its order and for what it leaves out.
 */
#include "game/state/Gallery.h"

#include "engine/core/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/TestFolder.h"

using namespace game;

namespace {

using testing_support::TestFolder;

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string Text(const std::filesystem::path& file) {
    return engine::ReadFileText(file).Value();
}

TEST(Gallery, PicturesOfTheSameNameNeverReplaceOneAnother) {
    const TestFolder folder;
    const std::filesystem::path pictures = folder / "pictures";
    std::vector<std::filesystem::path> kept;
    for (const char* content : {"first", "second", "third"}) {
        kept.push_back(
            Gallery::Keep(pictures, "Heart 2026-12-25 13-18-29", Bytes(content)).Value());
    }
    // One put there by something else keeps its name and its content too.
    ASSERT_TRUE(engine::WriteFile(pictures / "Heart 2026-12-25 13-18-29 (4).png",
                                  std::string_view("not ours")));
    // Numbers 2 and 3 went to the second and third pictures and 4 is now held by the foreign file,
    // so this one has to skip ahead to 5.
    kept.push_back(Gallery::Keep(pictures, "Heart 2026-12-25 13-18-29", Bytes("fourth")).Value());

    EXPECT_EQ(kept[0].filename(), "Heart 2026-12-25 13-18-29.png");
    EXPECT_EQ(kept[1].filename(), "Heart 2026-12-25 13-18-29 (2).png");
    EXPECT_EQ(kept[2].filename(), "Heart 2026-12-25 13-18-29 (3).png");
    EXPECT_EQ(kept[3].filename(), "Heart 2026-12-25 13-18-29 (5).png");
    EXPECT_EQ(Text(kept[0]), "first");
    EXPECT_EQ(Text(kept[1]), "second");
    EXPECT_EQ(Text(kept[2]), "third");
    EXPECT_EQ(Text(kept[3]), "fourth");
    EXPECT_EQ(Text(pictures / "Heart 2026-12-25 13-18-29 (4).png"), "not ours");
    // Nothing half-written is left beside them.
    EXPECT_EQ(Gallery::List(pictures).size(), 5U);
    // Counts raw directory entries, because List filters what it returns and would not show a
    // stray temporary file.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(pictures)) {
        ++files;
    }
    EXPECT_EQ(files, 5);
}

TEST(Gallery, NamesAPictureByItsStageAndTimeWithCharactersAFileNameCanHold) {
    // tm_year counts from 1900 and tm_mon from 0, so 11 is December. The one-digit day, hour,
    // minute and second check the zero padding: 9:08:07 must come out as 09-08-07.
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 5;
    time.tm_hour = 9;
    time.tm_min = 8;
    time.tm_sec = 7;
    // Each dot and slash becomes one underscore while spaces and accented letters stay, so the
    // three characters of "../" give "___". An empty stage name falls back to "Picture".
    const std::pair<const char*, const char*> cases[] = {
        {"Heart", "Heart 2026-12-05 09-08-07"},
        {"../up/and away", "___up_and away 2026-12-05 09-08-07"},
        {"", "Picture 2026-12-05 09-08-07"},
        {"Étoile", "Étoile 2026-12-05 09-08-07"},
    };
    for (const auto& [stage, name] : cases) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(Gallery::PictureName(stage, time), name);
    }
}

TEST(Gallery, ListsThePicturesNewestFirstAndOnlyThem) {
    const TestFolder folder;
    // Read once, so that the ages below are all measured from the same moment.
    const auto now = std::filesystem::file_time_type::clock::now();
    // The second value is an age in seconds. Neither the writing order nor the alphabet matches
    // the expected a, c, b, and the two files that must be left out are the newest, so they would
    // come first if they were listed.
    const std::pair<const char*, int> files[] = {
        {"b.png", 30}, {"a.png", 10}, {"c.png", 20}, {"notes.txt", 0}, {".keeping-1-0.tmp", 0}};
    for (const auto& [name, age] : files) {
        ASSERT_TRUE(engine::WriteFile(folder / name, std::string_view("x")));
        std::filesystem::last_write_time(folder / name, now - std::chrono::seconds(age));
    }
    // A directory whose name ends like a picture's, which shows that the extension alone does not
    // get an entry listed.
    std::filesystem::create_directory(folder / "folder.png");
    std::vector<std::string> names;
    for (const std::filesystem::path& picture : Gallery::List(folder.Path())) {
        names.push_back(picture.filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "c.png", "b.png"}));
    // A folder that does not exist gives an empty list and not a failure.
    EXPECT_TRUE(Gallery::List(folder / "missing").empty());
}

TEST(Gallery, DeletingAPictureThatIsGoneSaysSo) {
    const TestFolder folder;
    const auto kept = Gallery::Keep(folder.Path(), "x", Bytes("x")).Value();
    EXPECT_TRUE(Gallery::Delete(kept));
    EXPECT_FALSE(std::filesystem::exists(kept));
    // The same path a second time: the return value tells a real deletion from one that found
    // nothing.
    EXPECT_FALSE(Gallery::Delete(kept));
}

} // namespace
