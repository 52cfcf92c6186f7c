#include "velmora/share/SampleButtonShare.h"

#include "engine/android/JavaBridge.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/render/Image.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiRect.h"
#include "velmora/share/SocialShareCallbackAndroid.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/LeakCheckPause.h"
#include "tests/ScopedEnvironment.h"
#include "tests/support/velmora/ui/QuadrantScreenTest.h"
#include "tests/velmora/share/ShareTest.h"

namespace {

using velmora::SampleButtonShare;

const char* const PROVIDER_URI = "content://com.velmora.sandpaper.fileprovider/cache/test.png";
const char* const SHARED_TEXT = "Text\thttps://example.com/";

// A small screen whose every pixel differs, with an alpha that is not opaque.
engine::Image PatternedScreen(int width, int height) {
    engine::Image image = engine::Image::Filled(width, height, {0, 0, 0, 0});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.Set(x, y,
                      {static_cast<uint8_t>(40 * x), static_cast<uint8_t>(60 * y),
                       static_cast<uint8_t>(7 + x + y), static_cast<uint8_t>(20 * (x + 1))});
        }
    }
    return image;
}

// The colour type byte of a PNG's header chunk: 2 is RGB, 6 is RGBA.
int PngColorType(const std::vector<uint8_t>& png) {
    return png.size() > 25 ? png[25] : -1;
}

// The play screen's share button: an overlay canvas laid out for 540 x 960 units on the
// 1080 x 1920 screen (2 pixels a unit), a 200 x 100 unit button whose bottom edge is 100 units
// above the bottom centre.
class ShareButton : public testing_support::ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        engine::Canvas& canvas = engine::CreateCanvas(*_scene, "Canvas");
        _button = &engine::CreateButton(
            *_scene, "Share", canvas.GetUiRect(),
            engine::RectPlacement::At({0.5f, 0.0f}, {0.0f, 100.0f}, {200.0f, 100.0f}),
            glm::vec4(1.0f));
        engine::UpdateCanvases();
        _share =
            &_button->GetSceneObject().AddComponent<SampleButtonShare>([this] { return _screen; });
    }

    void Click() { _button->GetClicks().Publish(); }

    std::filesystem::path PicturePath() const { return _cache / "test.png"; }

    engine::Image _screen = PatternedScreen(6, 4);
    engine::Button* _button = nullptr;
    SampleButtonShare* _share = nullptr;
};

TEST_F(ShareButton, ClickSavesTheScreenAsAnRgbPngAndSharesIt) {
    const engine::CaptureSink log;
    Click();

    const engine::Result<std::vector<uint8_t>> png = engine::ReadFileBytes(PicturePath());
    ASSERT_TRUE(png) << png.Error().Message;
    EXPECT_EQ(PngColorType(*png), 2);
    const engine::Result<engine::Image> decoded = engine::DecodeImage(*png);
    ASSERT_TRUE(decoded) << decoded.Error().Message;
    ASSERT_EQ(decoded->Width, 6);
    ASSERT_EQ(decoded->Height, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            glm::u8vec4 opaque = _screen.At(x, y);
            opaque.a = 255;
            ASSERT_EQ(decoded->At(x, y), opaque) << "at " << x << ", " << y;
        }
    }

    const std::optional<testing_support::SharedIntent> sent = testing_support::ReadSharedIntent();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->Action, "android.intent.action.SEND");
    EXPECT_EQ(sent->Type, "image/png");
    EXPECT_EQ(sent->Text, SHARED_TEXT);
    EXPECT_EQ(sent->Stream, PROVIDER_URI);
    EXPECT_EQ(log.Count(engine::LogLevel::Info, "saved to " + PicturePath().string()), 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

TEST_F(ShareButton, OnAnOlderPhoneSharesThePlainFile) {
    ASSERT_TRUE(engine::AndroidStandIns::SetSdkLevel(23));
    Click();
    const std::optional<testing_support::SharedIntent> sent = testing_support::ReadSharedIntent();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->Stream, "file://" + PicturePath().string());
    EXPECT_EQ(sent->Text, SHARED_TEXT);
}

TEST_F(ShareButton, CompletionIsReportedOnceOnTheResume) {
    const engine::CaptureSink log;
    Click();
    EXPECT_NE(
        engine::SceneRegistry::Get().FindFirstObjectOfType<velmora::SocialShareCallbackAndroid>(),
        nullptr);
    PauseAndResume();
    PauseAndResume();
    EXPECT_EQ(log.Count(engine::LogLevel::Info, "back in the game after the share"), 1);
    EXPECT_EQ(
        engine::SceneRegistry::Get().FindFirstObjectOfType<velmora::SocialShareCallbackAndroid>(),
        nullptr);
}

TEST_F(ShareButton, EachShareReplacesThePicture) {
    Click();
    _screen = PatternedScreen(3, 5);
    Click();
    const engine::Result<std::vector<uint8_t>> png = engine::ReadFileBytes(PicturePath());
    ASSERT_TRUE(png);
    const engine::Result<engine::Image> decoded = engine::DecodeImage(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Width, 3);
    EXPECT_EQ(decoded->Height, 5);
}

TEST_F(ShareButton, MissingCacheFolderIsMade) {
    UseCacheFolder(_folder / "not" / "yet" / "there");
    Click();
    EXPECT_TRUE(std::filesystem::is_regular_file(PicturePath()));
    const std::optional<testing_support::SharedIntent> sent = testing_support::ReadSharedIntent();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->Stream, PROVIDER_URI);
}

struct UnusableFolder {
    const char* Name;
    const char* FileAt;   // a plain file is put here, under the test's folder
    const char* CacheAt;  // the cache folder, under the test's folder
    const char* Reported; // the path the message names
};

const UnusableFolder UNUSABLE_FOLDERS[] = {
    {"CacheIsAFile", "cache", "cache", "cache"},
    {"ParentIsAFile", "parent", "parent/cache", "parent/cache"},
    {"PictureNameIsAFolder", nullptr, "cache", "cache/test.png"},
};

TEST_F(ShareButton, UnusableCacheFolderFailsWithAClearMessageAndSharesNothing) {
    for (const UnusableFolder& c : UNUSABLE_FOLDERS) {
        SCOPED_TRACE(c.Name);
        const testing_support::TestFolder place;
        if (c.FileAt != nullptr) {
            ASSERT_TRUE(engine::WriteFile(place / c.FileAt, std::string_view("in the way")));
        } else {
            std::filesystem::create_directories(place / c.CacheAt / "test.png");
        }
        UseCacheFolder(place / c.CacheAt);
        const engine::CaptureSink log;

        Click();

        const std::string reported = (place / c.Reported).string();
        EXPECT_EQ(log.Count(engine::LogLevel::Error,
                            "the screenshot could not be saved, so nothing was shared"),
                  1);
        EXPECT_EQ(log.Count(engine::LogLevel::Error, "'" + reported + "'"), 1)
            << "the message names " << reported;
        EXPECT_FALSE(testing_support::ReadSharedIntent());
        EXPECT_EQ(engine::SceneRegistry::Get()
                      .FindFirstObjectOfType<velmora::SocialShareCallbackAndroid>(),
                  nullptr);
    }
}

// Another user of the machine who can write into the cache folder plants a link under the
// picture's name, hoping the next share overwrites the file it points at.
TEST_F(ShareButton, PlantedLinkIsReplacedNotWrittenThrough) {
    ASSERT_TRUE(engine::EnsureFolder(_cache));
    const auto victim = _folder / "victim.txt";
    ASSERT_TRUE(engine::WriteFile(victim, std::string_view("precious")));
    std::filesystem::create_symlink(victim, PicturePath());

    Click();

    EXPECT_EQ(*engine::ReadFileText(victim), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(PicturePath()));
    const engine::Result<std::vector<uint8_t>> png = engine::ReadFileBytes(PicturePath());
    ASSERT_TRUE(png);
    EXPECT_TRUE(engine::DecodeImage(*png));
    EXPECT_TRUE(testing_support::ReadSharedIntent());
}

// Without HOME there is no cache folder of the player's own: the picture is not written into a
// folder that every user shares, and the share says why it did not happen.
TEST_F(ShareButton, NoHomeMeansNoPictureAndAClearMessage) {
    engine::Paths::SetTemporaryCacheFolder({});
    testing_support::ScopedEnvironment environment;
    environment.Set("HOME", nullptr);
    environment.Set("XDG_CACHE_HOME", nullptr);
    const engine::CaptureSink log;

    Click();

    EXPECT_EQ(log.Count(engine::LogLevel::Error,
                        "there is no cache folder to write it to (neither XDG_CACHE_HOME nor "
                        "HOME names an absolute folder)"),
              1);
    EXPECT_FALSE(testing_support::ReadSharedIntent());
}

// Makes this thread obey file permissions as an ordinary user does, while it lives: root (which
// the tests run as) keeps its uid but loses the capabilities that override permission bits.
// Capabilities belong to a thread, so the JVM's and the workers' threads are untouched.
class ObeyFilePermissions {
public:
    ObeyFilePermissions() {
        if (::syscall(SYS_capget, &_header, _saved) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2] = {_saved[0], _saved[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            lowered[capability / 32].effective &= ~(1U << (capability % 32));
        }
        _lowered = ::syscall(SYS_capset, &_header, lowered) == 0;
    }

    ~ObeyFilePermissions() {
        if (_lowered) {
            ::syscall(SYS_capset, &_header, _saved);
        }
    }

    ObeyFilePermissions(const ObeyFilePermissions&) = delete;
    ObeyFilePermissions& operator=(const ObeyFilePermissions&) = delete;

private:
    __user_cap_header_struct _header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct _saved[2]{};
    bool _lowered = false;
};

TEST_F(ShareButton, ReadOnlyCacheFolderFailsWithAClearMessage) {
    ASSERT_TRUE(engine::EnsureFolder(_cache));
    std::filesystem::permissions(_cache, std::filesystem::perms::owner_read
                                             | std::filesystem::perms::owner_exec);
    const engine::CaptureSink log;
    {
        const ObeyFilePermissions asAnOrdinaryUser;
        Click();
    }
    std::filesystem::permissions(_cache, std::filesystem::perms::owner_all);
    EXPECT_EQ(
        log.Count(engine::LogLevel::Error, "'" + PicturePath().string() + "': Permission denied"),
        1);
    EXPECT_FALSE(testing_support::ReadSharedIntent());
    // The game goes on: the next share, with the folder writable again, goes through.
    Click();
    EXPECT_TRUE(testing_support::ReadSharedIntent());
}

TEST_F(ShareButton, ShareRectIsTheButtonInViewportUnits) {
    // The button spans 340..740 x 200..400 pixels of the 1080 x 1920 screen.
    const engine::FloatRect rect = _share->GetShareRect();
    EXPECT_FLOAT_EQ(rect.X, 340.0f / 1080.0f);
    EXPECT_FLOAT_EQ(rect.Y, 200.0f / 1920.0f);
    EXPECT_FLOAT_EQ(rect.Width, 400.0f / 1080.0f);
    EXPECT_FLOAT_EQ(rect.Height, 200.0f / 1920.0f);
    EXPECT_EQ(_share->Canvas(), engine::Canvas::FindNearest(_button->GetSceneObject()));
}

TEST_F(ShareButton, ButtonOffAnyCanvasStillShares) {
    engine::SceneObject& loose = _scene->CreateObject("Loose");
    engine::UiRect::Require(loose);
    engine::Button& button = loose.AddComponent<engine::Button>();
    auto& share = loose.AddComponent<SampleButtonShare>([this] { return _screen; });
    const engine::CaptureSink log;

    button.GetClicks().Publish();

    EXPECT_EQ(share.Canvas(), nullptr);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "has no UI rect on a canvas"), 1);
    EXPECT_TRUE(testing_support::ReadSharedIntent());
}

TEST_F(ShareButton, WithoutARenderedScreenNothingIsSaved) {
    engine::SceneObject& other = _scene->CreateObject("NoCapture");
    engine::UiRect::Require(other);
    engine::Button& button = other.AddComponent<engine::Button>();
    other.AddComponent<SampleButtonShare>();
    const engine::CaptureSink log;

    button.GetClicks().Publish();

    EXPECT_EQ(log.Count(engine::LogLevel::Error, "there is no rendered screen to capture"), 1);
    EXPECT_FALSE(std::filesystem::exists(PicturePath()));
    EXPECT_FALSE(testing_support::ReadSharedIntent());
}

TEST_F(ShareButton, ObjectWithoutAButtonSaysSo) {
    const engine::CaptureSink log;
    engine::SceneObject& plain = _scene->CreateObject("Plain");
    plain.AddComponent<SampleButtonShare>();
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "has no button"), 1);
}

// Mesa's driver, loaded with the GL context into a process that also runs a JVM, keeps a loader
// allocation that the leak checker (which cannot scan the JVM's thread storage) would report.
// What the share itself allocates stays checked.
using testing_support::LeakCheckPause;

// The default capture reads the renderer's last frame, in a real GL context.
class ShareButtonOnRenderedScreen : public testing_support::QuadrantScreenTest {
protected:
    void SetUp() override {
        {
            const LeakCheckPause pause;
            QuadrantScreenTest::SetUp();
        }
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const engine::Result<void> started = engine::JavaBridge::Start();
        ASSERT_TRUE(started) << started.Error().Message;
        ASSERT_TRUE(engine::AndroidStandIns::Reset());
        engine::Paths::SetTemporaryCacheFolder(_folder.Path());
        ASSERT_TRUE(engine::AndroidStandIns::AddFileProviderRoot("cache", _folder.Path()));
    }

    void TearDown() override {
        engine::Paths::SetTemporaryCacheFolder({});
        QuadrantScreenTest::TearDown();
    }

    testing_support::TestFolder _folder;
};

TEST_F(ShareButtonOnRenderedScreen, SavesTheLastFrameUprightAndKeepsTheActiveTarget) {
    engine::Canvas& canvas = engine::CreateCanvas(*Scene, "Canvas");
    engine::Button& button = engine::CreateButton(
        *Scene, "Share", canvas.GetUiRect(),
        engine::RectPlacement::At({0.5f, 0.5f}, {0.0f, 0.0f}, {10.0f, 10.0f}), glm::vec4(1.0f));
    button.GetSceneObject().AddComponent<SampleButtonShare>();
    engine::RenderTarget other({8, 8, 0});
    engine::RenderTarget::SetActive(&other);

    button.GetClicks().Publish();

    EXPECT_EQ(engine::RenderTarget::GetActive(), &other);
    const engine::Result<std::vector<uint8_t>> png = engine::ReadFileBytes(_folder / "test.png");
    ASSERT_TRUE(png) << png.Error().Message;
    const engine::Result<engine::Image> shot = engine::DecodeImage(*png);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->Width, SCREEN.x);
    ASSERT_EQ(shot->Height, SCREEN.y);
    EXPECT_EQ(shot->At(10, 10), TOP_LEFT);
    EXPECT_EQ(shot->At(85, 10), TOP_RIGHT);
    EXPECT_EQ(shot->At(10, 53), BOTTOM_LEFT);
    EXPECT_EQ(shot->At(85, 53), BOTTOM_RIGHT);
    EXPECT_TRUE(testing_support::ReadSharedIntent());
}

} // namespace
