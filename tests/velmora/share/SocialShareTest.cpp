#include "velmora/share/SocialShare.h"

#include "engine/android/JavaBridge.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "velmora/share/SocialShareCallbackAndroid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/velmora/share/ShareTest.h"

namespace {

using velmora::SocialShare;

const char* const LINK = "https://example.com/sand";
// The provider address of the file that Picture() writes; its last segment has to stay equal to
// the file name used there.
const char* const PROVIDER_URI = "content://com.velmora.sandpaper.fileprovider/cache/test.png";

class Share : public testing_support::ShareTest {
protected:
    /// A picture in the cache folder (the file's content does not matter to the share).
    std::string Picture() {
        const std::filesystem::path path = _cache / "test.png";
        EXPECT_TRUE(engine::EnsureFolder(_cache));
        EXPECT_TRUE(engine::WriteFile(path, std::string_view("png")));
        return path.string();
    }

    /// Shares and counts the completions in _completed.
    velmora::Result<void> ShareCounting(std::string_view text, std::string_view url,
                                        std::string_view textureUrl) {
        // The completion runs later, at a resume, and writes through this pointer, so the fixture
        // has to outlive it.
        int* completed = &_completed;
        return SocialShare::Share([](SocialShare::SocialResult) {}, [completed] { ++*completed; },
                                  {0.1f, 0.2f, 0.3f, 0.4f}, text, url, textureUrl);
    }

    static bool HasLineStartingWith(const std::vector<std::string>& record,
                                    const std::string& start) {
        // rfind from position 0 can match at the very start of the line and nowhere else, so this
        // tests for a prefix without scanning the rest.
        return std::any_of(record.begin(), record.end(),
                           [&start](const std::string& line) { return line.rfind(start, 0) == 0; });
    }

    int _completed = 0;
};

struct ContentCase {
    const char* Name;
    const char* Text;
    const char* Url;
    bool WithPicture;
    const char* Type;
    // An empty optional means the intent carries no text extra at all, which is not the same as an
    // empty text.
    std::optional<std::string> SentText;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const ContentCase& c, std::ostream* out) {
    *out << c.Name;
}

// Text and link travel in one string joined by a tab, and the tab stays when the text is empty. A
// picture switches the type to image/png even when text goes along. With nothing to share, a
// text/plain intent still goes out, without extras.
const ContentCase CONTENT_CASES[] = {
    {"TextOnly", "Look at my sand", "", false, "text/plain", "Look at my sand"},
    {"TextAndLink", "Look", LINK, false, "text/plain", std::string("Look\t") + LINK},
    {"LinkWithEmptyText", "", LINK, false, "text/plain", std::string("\t") + LINK},
    {"PictureOnly", "", "", true, "image/png", std::nullopt},
    {"Everything", "Look", LINK, true, "image/png", std::string("Look\t") + LINK},
    {"Nothing", "", "", false, "text/plain", std::nullopt},
};

// Share already brings the fixture base, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second testing::Test.
class ShareContent : public Share, public testing::WithParamInterface<ContentCase> {};

TEST_P(ShareContent, SendsItInsideAnUntitledChooser) {
    const ContentCase& c = GetParam();
    const std::string picture = c.WithPicture ? Picture() : std::string();

    const velmora::Result<void> shared = ShareCounting(c.Text, c.Url, picture);

    ASSERT_TRUE(shared) << shared.Error().Message;
    const std::optional<testing_support::SharedIntent> sent = testing_support::ReadSharedIntent();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->ChooserAction, "android.intent.action.CHOOSER");
    EXPECT_EQ(sent->ChooserTitle, "");
    EXPECT_EQ(sent->Action, "android.intent.action.SEND");
    EXPECT_EQ(sent->Type, c.Type);
    EXPECT_EQ(sent->Text, c.SentText);
    EXPECT_EQ(sent->Stream,
              c.WithPicture ? std::optional<std::string>(PROVIDER_URI) : std::nullopt);
    // Counting the extras makes an unexpected one fail too: "Everything" expects 1 + 1 = 2,
    // "Nothing" expects 0.
    EXPECT_EQ(sent->ExtraCount, (c.SentText ? 1 : 0) + (c.WithPicture ? 1 : 0));
}

// The row's Name becomes part of the test name, so it has to be unique within its table and hold
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Table, ShareContent, testing::ValuesIn(CONTENT_CASES),
                         [](const auto& tested) { return std::string(tested.param.Name); });

struct LevelCase {
    const char* Name;
    int32_t Level;
    bool ThroughFileProvider;
};

void PrintTo(const LevelCase& c, std::ostream* out) {
    *out << c.Name;
}

const LevelCase LEVEL_CASES[] = {
    {"Api34", 34, true},
    {"Api24", 24, true},
    {"Api23", 23, false},
};

class ShareStreamByLevel : public Share, public testing::WithParamInterface<LevelCase> {};

TEST_P(ShareStreamByLevel, OffersThePictureAsThatLevelAllows) {
    const LevelCase& c = GetParam();
    ASSERT_TRUE(engine::AndroidStandIns::SetSdkLevel(c.Level));
    const std::string picture = Picture();

    ASSERT_TRUE(ShareCounting("", "", picture));

    const std::vector<std::string> record = TakeRecord();
    const std::optional<testing_support::SharedIntent> sent = testing_support::ReadSharedIntent();
    ASSERT_TRUE(sent);
    if (c.ThroughFileProvider) {
        EXPECT_EQ(sent->Stream, PROVIDER_URI);
        EXPECT_TRUE(HasLineStartingWith(record, "Activity.getApplicationContext()"));
        EXPECT_TRUE(HasLineStartingWith(record, "FileProvider.getUriForFile(Application, "
                                                "\"com.velmora.sandpaper.fileprovider\", File("
                                                    + picture + "))"));
        EXPECT_FALSE(HasLineStartingWith(record, "Uri.fromFile"));
    } else {
        EXPECT_EQ(sent->Stream, "file://" + picture);
        EXPECT_TRUE(HasLineStartingWith(record, "Uri.fromFile(File(" + picture + "))"));
        EXPECT_FALSE(HasLineStartingWith(record, "FileProvider"));
        EXPECT_FALSE(HasLineStartingWith(record, "Activity.getApplicationContext"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ShareStreamByLevel, testing::ValuesIn(LEVEL_CASES),
                         [](const auto& tested) { return std::string(tested.param.Name); });

TEST_F(Share, CompletionRunsOnceOnTheFirstResumeAndTheWatcherGoes) {
    const engine::CaptureSink log;
    ASSERT_TRUE(ShareCounting("Look", LINK, ""));
    engine::SceneRegistry& scenes = engine::SceneRegistry::Get();

    // The order of leaving the game and coming back, stopped just short of the resume.
    scenes.BroadcastFocus(false);
    scenes.BroadcastPause(true);
    scenes.BroadcastFocus(true);
    EXPECT_EQ(_completed, 0); // focus and pause alone never report
    scenes.BroadcastPause(false);
    scenes.BroadcastPause(false); // a second resume before the watcher is gone
    EXPECT_EQ(_completed, 1);
    // Removal takes effect at the end of the frame, so the lookup has to come after this.
    scenes.EndFrame();
    EXPECT_EQ(scenes.FindFirstObjectOfType<velmora::SocialShareCallbackAndroid>(), nullptr);

    PauseAndResume();
    EXPECT_EQ(_completed, 1);
    // One line per event, although two resumes came in the same frame and PauseAndResume sent
    // another round: a watcher that has reported logs nothing more.
    EXPECT_EQ(log.Count(engine::LogLevel::Debug, "AppPause;True"), 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Debug, "AppPause;False"), 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Debug, "AppFocus;False"), 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Debug, "AppFocus;True"), 1);
}

// Each share keeps its own completion; the second neither replaces the first nor waits for another
// resume.
TEST_F(Share, TwoSharesBeforeOneResumeBothReportOnIt) {
    int other = 0;
    ASSERT_TRUE(ShareCounting("first", "", ""));
    // Null is accepted for the result callback, and link and picture are left to their defaults.
    ASSERT_TRUE(SocialShare::Share(
        nullptr, [&other] { ++other; }, {}, "second"));
    PauseAndResume();
    EXPECT_EQ(_completed, 1);
    EXPECT_EQ(other, 1);
}

TEST_F(Share, CompletionSurvivesASceneChange) {
    engine::SceneRegistry& scenes = engine::SceneRegistry::Get();
    scenes.Register("share-test-next", [](engine::Scene&) {});
    ASSERT_TRUE(ShareCounting("Look", "", ""));
    // The scene that was open at the share is replaced here, so a completion that depended on that
    // scene would be lost.
    ASSERT_TRUE(scenes.Load("share-test-next"));
    PauseAndResume();
    EXPECT_EQ(_completed, 1);
}

struct FailureCase {
    const char* Name;
    const char* ArmedCall; // null: nothing armed
    const char* Thrown;    // "class: message" as the error carries it
    bool PictureOutsideTheRoots;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.Name;
}

const FailureCase FAILURE_CASES[] = {
    {"NoActivityForTheChooser", "Activity.startActivity",
     "android.content.ActivityNotFoundException: No Activity found to handle Intent", false},
    {"IntentCannotBeMade", "Intent.<init>", "java.lang.IllegalStateException: no intents", false},
    {"TypeRefused", "Intent.setType", "java.lang.IllegalStateException: type refused", false},
    {"ContextRefused", "Activity.getApplicationContext",
     "java.lang.SecurityException: no context for you", false},
    {"PictureOutsideTheProvidersRoots", nullptr,
     "java.lang.IllegalArgumentException: Failed to find configured root that contains ", true},
};

class ShareFailure : public Share, public testing::WithParamInterface<FailureCase> {};

TEST_P(ShareFailure, JavaErrorReachesTheCallerWithEveryHandleReleased) {
    const FailureCase& c = GetParam();
    if (c.ArmedCall != nullptr) {
        const std::string thrown = c.Thrown;
        // Splits at the first ": ", so "java.lang.IllegalStateException: no intents" gives the
        // class in front and "no intents" behind; the + 2 steps over the colon and the space.
        const size_t colon = thrown.find(": ");
        ASSERT_TRUE(engine::AndroidStandIns::FailNext(c.ArmedCall, thrown.substr(0, colon),
                                                      thrown.substr(colon + 2)));
    }
    std::string picture = Picture();
    if (c.PictureOutsideTheRoots) {
        // This path is directly in _folder instead of _cache, where Picture() writes, and the test
        // creates no file there.
        picture = (_folder / "elsewhere.png").string();
    }
    // The later check compares with this count and not with zero, so handles already held
    // elsewhere don't matter.
    const int handlesBefore = engine::JavaBridge::CountLiveHandles();

    const velmora::Result<void> shared = ShareCounting("Look", LINK, picture);

    EXPECT_EQ(engine::JavaBridge::CountLiveHandles(), handlesBefore);
    ASSERT_FALSE(shared);
    // Searched for instead of compared whole, because other text stands in front of " threw " and
    // a path may follow the message.
    EXPECT_NE(shared.Error().Message.find(std::string(" threw ") + c.Thrown), std::string::npos)
        << shared.Error().Message;
    EXPECT_FALSE(testing_support::ReadSharedIntent());
    PauseAndResume(); // the watcher was made before the failure and still reports
    EXPECT_EQ(_completed, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ShareFailure, testing::ValuesIn(FAILURE_CASES),
                         [](const auto& tested) { return std::string(tested.param.Name); });

TEST_F(Share, NeedsAnOpenSceneForItsWatcher) {
    // The watcher has to live in a scene, so with none open the share fails and no intent goes
    // out.
    engine::SceneRegistry::Get().CloseAll();
    const velmora::Result<void> shared = ShareCounting("Look", "", "");
    ASSERT_FALSE(shared);
    EXPECT_NE(shared.Error().Message.find("no scene is open"), std::string::npos);
    EXPECT_FALSE(testing_support::ReadSharedIntent());
}

} // namespace
