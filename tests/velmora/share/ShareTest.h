#pragma once

#include "engine/android/AndroidStandIns.h"
#include "engine/android/JavaObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Screen.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"
#include "velmora/ui/ScreenUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/TestFolder.h"
#include "tests/support/android/AndroidStandInsTest.h"

namespace testing_support {

/// What the share sheet was started with: the chooser, and the send intent inside it.
struct SharedIntent {
    std::string ChooserAction;
    std::optional<std::string> ChooserTitle;
    std::string Action;
    std::string Type;
    std::optional<std::string> Text;   // android.intent.extra.TEXT
    std::optional<std::string> Stream; // android.intent.extra.STREAM, as its URI text
    int ExtraCount = 0;
};

/// A string extra, or nothing when the intent has none under that name.
inline std::optional<std::string> StringExtra(const engine::JavaObject& intent, const char* name) {
    const engine::Result<bool> has = intent.CallBool("hasExtra", {name});
    EXPECT_TRUE(has) << has.Error().Message;
    if (!has || !*has) {
        return std::nullopt;
    }
    const engine::Result<std::string> text = intent.CallString("getStringExtra", {name});
    EXPECT_TRUE(text) << text.Error().Message;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

/// The intent of the latest startActivity, read back through its getters; nothing when no
/// activity was started.
inline std::optional<SharedIntent> ReadSharedIntent() {
    engine::Result<engine::JavaObject> chooser = engine::AndroidStandIns::LastStartedIntent();
    EXPECT_TRUE(chooser) << chooser.Error().Message;
    if (!chooser || chooser->IsNull()) {
        return std::nullopt;
    }
    SharedIntent shared;
    shared.ChooserAction = chooser->CallString("getAction").Value();
    shared.ChooserTitle = StringExtra(*chooser, "android.intent.extra.TITLE");
    engine::Result<engine::JavaObject> send =
        chooser->CallObject("getParcelableExtra", {"android.intent.extra.INTENT"});
    EXPECT_TRUE(send && !send->IsNull()) << "the chooser holds no intent";
    if (!send || send->IsNull()) {
        return shared;
    }
    shared.Action = send->CallString("getAction").Value();
    shared.Type = send->CallString("getType").Value();
    shared.Text = StringExtra(*send, "android.intent.extra.TEXT");
    engine::Result<engine::JavaObject> stream =
        send->CallObject("getParcelableExtra", {"android.intent.extra.STREAM"});
    if (stream && !stream->IsNull()) {
        shared.Stream = stream->ToString().Value();
    }
    shared.ExtraCount = send->CallInt("getExtraCount").Value();
    return shared;
}

/// A fresh phone (API level 34) over the desktop JVM, an empty loaded scene on a 1080 x 1920
/// screen, and a temporary-cache folder of the test's own that the file provider declares as its
/// "cache" root. Checks at the end that every Java handle was released.
class ShareTest : public testing_support::AndroidStandInsTest {
protected:
    void SetUp() override {
        AndroidStandInsTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        engine::SceneRegistry::Get().CloseAll();
        engine::Screen::SetSize({1080, 1920});
        velmora::ScreenUtil::ResetCachedSize();
        _scene = &engine::SceneRegistry::Get().OpenEmpty("share-test");
        UseCacheFolder(_folder / "cache");
    }

    void TearDown() override {
        engine::ProcessStateGuard::Reset(); // before the stand-ins count the Java handles left
        engine::Paths::SetTemporaryCacheFolder({});
        velmora::ScreenUtil::ResetCachedSize();
        AndroidStandInsTest::TearDown();
    }

    /// Makes the folder the temporary cache and the file provider's "cache" root.
    void UseCacheFolder(const std::filesystem::path& folder) {
        _cache = folder;
        engine::Paths::SetTemporaryCacheFolder(folder);
        const engine::Result<void> declared =
            engine::AndroidStandIns::AddFileProviderRoot("cache", folder);
        ASSERT_TRUE(declared) << declared.Error().Message;
    }

    /// The app comes back from the background, then the frame ends.
    static void PauseAndResume() {
        engine::SceneRegistry::Get().BroadcastPause(true);
        engine::SceneRegistry::Get().BroadcastPause(false);
        engine::SceneRegistry::Get().EndFrame();
    }

    testing_support::TestFolder _folder;
    std::filesystem::path _cache;
    engine::Scene* _scene = nullptr;
};

} // namespace testing_support
