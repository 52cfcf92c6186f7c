#include "app/Program.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/render/Image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ScopedEnvironment.h"
#include "tests/TestFolder.h"
#include "tests/app/ScriptedRun.h"

namespace {

using testing_support::ScopedEnvironment;
using testing_support::TestFolder;

// A stroke, then End: the paper has turned up and the presentation is over a second later; the
// picture is taken two seconds after that, once the loose sand has fallen out of view.
constexpr const char* FINISHED = "0 click Color2\n5 drag 120 400 420 600 30\n60 click End\n";
constexpr int PRESENTED = 130 + 120;

class GalleryRun : public testing::Test {
protected:
    GalleryRun() {
        _environment.Set("XDG_PICTURES_DIR", (_folder / "pictures").c_str());
        _environment.Set("XDG_DATA_HOME", (_folder / "data").c_str());
    }

    std::filesystem::path Pictures() const { return _folder / "pictures" / "sandpaper"; }

    const TestFolder& Folder() const { return _folder; }

    int Play(const std::string& script, int frames, std::vector<std::string> extra) {
        std::vector<std::string> arguments =
            testing_support::ScriptedRun(_folder.Path(), script, frames, 2);
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::ostringstream out;
        std::ostringstream err;
        const int code = app::RunProgram(arguments, out, err);
        EXPECT_EQ(code, 0) << err.str();
        return code;
    }

    std::vector<std::filesystem::path> Kept() const {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (std::filesystem::directory_iterator it(Pictures(), error), end; !error && it != end;
             it.increment(error)) {
            files.push_back(it->path());
        }
        return files;
    }

private:
    TestFolder _folder;
    ScopedEnvironment _environment;
};

engine::Image Decode(const std::filesystem::path& file) {
    return engine::DecodeImage(engine::ReadFileBytes(file).Value()).Value();
}

TEST_F(GalleryRun, AFinishedPictureIsKeptAtScreenSizeWithoutTheUi) {
    const auto screenshot = Folder() / "screen.png";
    Play(FINISHED, PRESENTED + 20, {"--resume", "--screenshot", screenshot.string()});
    const std::vector<std::filesystem::path> kept = Kept();
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_TRUE(kept[0].filename().string().starts_with("Heart 2"));
    EXPECT_EQ(kept[0].extension(), ".png");
    const engine::Image picture = Decode(kept[0]);
    const engine::Image screen = Decode(screenshot);
    ASSERT_EQ(picture.Width, 540);
    ASSERT_EQ(picture.Height, 960);
    // The Gallery button's face (white) is on the screen, not in the picture.
    const glm::u8vec4 onScreen = screen.At(370, 52);
    const glm::u8vec4 inPicture = picture.At(370, 52);
    EXPECT_GT(onScreen.r, 240);
    EXPECT_NE(onScreen, inPicture);
}

TEST_F(GalleryRun, RunsThatKeepNoBoardKeepNoPicture) {
    Play(FINISHED, PRESENTED + 20, {});
    EXPECT_TRUE(Kept().empty());
}

TEST_F(GalleryRun, APictureThatCannotBeKeptSaysSo) {
    // A file where the pictures' folder should be.
    std::filesystem::create_directories(Pictures().parent_path());
    ASSERT_TRUE(engine::WriteFile(Pictures(), std::string_view("in the way")));
    const engine::CaptureSink log;
    Play(FINISHED, PRESENTED + 20, {"--resume"});
    EXPECT_EQ(log.Count(engine::LogLevel::Error, "the picture could not be kept"), 1);
    EXPECT_EQ(engine::ReadFileText(Pictures()).Value(), "in the way");
}

// Twelve pictures, the newest last written; opened from the gallery, scrolled to the last row.
class GalleryScreenRun : public GalleryRun {
protected:
    void SetUp() override {
        std::filesystem::create_directories(Pictures());
        const engine::Image small = engine::Image::Filled(54, 96, {200, 180, 90, 255});
        const std::vector<uint8_t> png = engine::EncodePng(small).Value();
        const auto now = std::filesystem::file_time_type::clock::now();
        for (int i = 0; i < 12; ++i) {
            const auto file = Pictures() / ("p" + std::to_string(i) + ".png");
            ASSERT_TRUE(engine::WriteFile(file, png));
            std::filesystem::last_write_time(file, now - std::chrono::seconds(100 - i));
        }
    }
};

TEST_F(GalleryScreenRun, DeletesAPictureOnlyOnceConfirmed) {
    Play("2 key g\n4 click GalleryPicture0\n6 click GalleryDelete\n8 click GalleryDeleteNo\n", 12,
         {"--resume"});
    EXPECT_EQ(Kept().size(), 12U);
    Play("2 key g\n4 click GalleryPicture0\n6 click GalleryDelete\n8 click GalleryDeleteYes\n", 12,
         {"--resume"});
    EXPECT_EQ(Kept().size(), 11U);
    EXPECT_FALSE(std::filesystem::exists(Pictures() / "p11.png")) << "the newest goes first";
}

TEST_F(GalleryScreenRun, ADragScrollsWithoutOpeningThePictureItStartedOn) {
    // The drag starts on the first thumbnail and is lifted over it again: no picture opens, so
    // Delete is not there to press; a tap afterwards opens the oldest, at the bottom.
    Play("2 key g\n4 drag 100 300 100 200 10\n14 drag 100 200 100 300 10\n26 click GalleryDelete\n"
         "30 click GalleryPicture11\n32 click GalleryDelete\n34 click GalleryDeleteYes\n",
         40, {"--resume"});
    EXPECT_EQ(Kept().size(), 11U);
    EXPECT_FALSE(std::filesystem::exists(Pictures() / "p0.png"));
}

} // namespace
