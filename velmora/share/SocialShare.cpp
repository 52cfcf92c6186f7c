/*
 * Sends text, a link and an optional picture to other apps through Android's share chooser, driven
 * by Java calls. Share passes to _Share, which first puts a watcher object in an open scene, then
 * fetches the activity, builds an Intent and has StartChooser fill and launch it. The completion
 * callback travels into the watcher and runs on a later resume, since starting the chooser returns
 * no result. The Java steps report errors as Results, and the first one goes back to the caller.
 */
#include "velmora/share/SocialShare.h"

#include "engine/android/JavaClass.h"
#include "engine/android/PlayerHost.h"
#include "engine/core/Assert.h"
#include "engine/core/Paths.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "velmora/core/Log.h"
#include "velmora/core/SceneObjectExtension.h"
#include "velmora/share/SocialShareCallbackAndroid.h"

#include <string>
#include <utility>
#include <vector>

namespace velmora {

namespace {

constexpr int32_t FIRST_LEVEL_WITH_FILE_PROVIDER = 24; // file URIs may not leave the app from 24

// A watcher of its own per share, which reports on the next resume and then goes. Kept across
// scene changes, so a completion is never lost to a scene load while the sheet is up.
Result<void> CreateResumeWatcher(SocialShare::CallbackComplete callbackComplete) {
    const std::vector<engine::Scene*> scenes = engine::SceneRegistry::Get().GetOpenScenes();
    if (scenes.empty()) {
        return Error("share: no scene is open to hold the watcher that reports the share's end");
    }
    // The new object needs a scene to be created in; the front one serves, since KeepAcrossScenes
    // then frees it from that scene's lifetime.
    engine::SceneObject& object = scenes.front()->CreateObject("SocialShareCallbackAndroid");
    object.KeepAcrossScenes();
    auto& watcher = object.AddComponent<SocialShareCallbackAndroid>();
    // The closure is stored in the watcher it destroys. That works because destruction waits for
    // the end of the frame, so complete is still intact when called after Destroy. The Ref, unlike
    // a plain reference, gives null if the object has already gone, and the completion is reported
    // all the same.
    watcher.Callback = [self = engine::Ref<engine::SceneObject>(object),
                        complete = std::move(callbackComplete)] {
        if (engine::SceneObject* watcherObject = self.Get()) {
            SceneObjectExtension::Destroy(*watcherObject);
        }
        complete();
    };
    return Ok();
}

// The URI other apps may read the file through: a content URI from the file provider where the
// API level requires one, a plain file URI below that.
Result<engine::JavaObject> StreamUri(const engine::JavaObject& activity,
                                     std::string_view textureUrl) {
    Result<engine::JavaClass> version = engine::JavaClass::Find("android.os.Build$VERSION");
    if (!version) {
        return version.Error();
    }
    const Result<int32_t> level = version->GetStaticInt("SDK_INT");
    if (!level) {
        return level.Error();
    }
    if (*level >= FIRST_LEVEL_WITH_FILE_PROVIDER) {
        const Result<engine::JavaObject> context = activity.CallObject("getApplicationContext");
        if (!context) {
            return context.Error();
        }
        const Result<engine::JavaClass> provider =
            engine::JavaClass::Find("androidx.core.content.FileProvider");
        if (!provider) {
            return provider.Error();
        }
        const Result<engine::JavaObject> file =
            engine::JavaObject::New("java.io.File", {textureUrl});
        if (!file) {
            return file.Error();
        }
        // Must equal the authority declared for the provider in the app's manifest: package
        // com.example.game gives com.example.game.fileprovider.
        const std::string authority =
            std::string(engine::Paths::PackageIdentifier()) + ".fileprovider";
        // FileProvider refuses files outside the paths listed in its configuration, so the
        // picture's folder has to be among them.
        return provider->CallStaticObject("getUriForFile", {*context, authority, *file});
    }
    const Result<engine::JavaClass> uri = engine::JavaClass::Find("android.net.Uri");
    if (!uri) {
        return uri.Error();
    }
    const Result<engine::JavaObject> file = engine::JavaObject::New("java.io.File", {textureUrl});
    if (!file) {
        return file.Error();
    }
    return uri->CallStaticObject("fromFile", {*file});
}

// Fills the send intent, wraps it in the system chooser and starts that from the activity.
Result<void> StartChooser(const engine::JavaObject& activity, const engine::JavaObject& intent,
                          std::string_view text, std::string_view url,
                          std::string_view textureUrl) {
    if (Result<void> set = intent.CallVoid("setAction", {"android.intent.action.SEND"}); !set) {
        return set;
    }
    const char* type = textureUrl.empty() ? "text/plain" : "image/png";
    if (Result<void> set = intent.CallVoid("setType", {type}); !set) {
        return set;
    }
    // Text and link share one extra, parted by a tab: "Hi" and "L" become Hi, tab, L. With both
    // empty no text extra is set.
    std::string message(text);
    if (!url.empty()) {
        message = message + '\t' + std::string(url);
    }
    if (!message.empty()) {
        if (Result<void> put = intent.CallVoid("putExtra", {"android.intent.extra.TEXT", message});
            !put) {
            return put;
        }
    }
    if (!textureUrl.empty()) {
        const Result<engine::JavaObject> uri = StreamUri(activity, textureUrl);
        if (!uri) {
            return uri.Error();
        }
        if (Result<void> put = intent.CallVoid("putExtra", {"android.intent.extra.STREAM", *uri});
            !put) {
            return put;
        }
    }
    // createChooser is a static method reached through the intent object, which spares a separate
    // lookup of the Intent class.
    const Result<engine::JavaObject> chooser =
        intent.CallStaticObject("createChooser", {intent, ""});
    if (!chooser) {
        return chooser.Error();
    }
    // Success means only that the chooser was launched, not that the player shared anything.
    return activity.CallVoid("startActivity", {*chooser});
}

} // namespace

Result<void> SocialShare::Share(CallbackShare callbackShare, CallbackComplete callbackComplete,
                                engine::FloatRect rect, std::string_view text, std::string_view url,
                                std::string_view textureUrl) {
    return _Share(callbackShare, std::move(callbackComplete), rect, text, url, textureUrl);
}

Result<engine::JavaObject> SocialShare::GetActivity() {
    Result<engine::JavaClass> player = engine::JavaClass::Find(engine::PlayerHost::CLASS_NAME);
    if (!player) {
        return player.Error();
    }
    Result<engine::JavaObject> activity =
        player->GetStaticObject(engine::PlayerHost::ACTIVITY_FIELD);
    // Only the activity is needed from here on; the class handle is given back whether or not the
    // field could be read.
    player->Release();
    return activity;
}

Result<void> SocialShare::_Share(const CallbackShare& callbackShare,
                                 CallbackComplete callbackComplete, engine::FloatRect rect,
                                 std::string_view text, std::string_view url,
                                 std::string_view textureUrl) {
    // Android reports no outcome and has no use for the control's area.
    (void)callbackShare;
    (void)rect;
    // Tested up front because the watcher later calls it without a check of its own.
    engine::Expect(callbackComplete != nullptr, "SocialShare::Share needs a completion callback");
    // The watcher goes in before the chooser starts, so the return to the game cannot come before
    // something is there to notice it.
    if (Result<void> watching = CreateResumeWatcher(std::move(callbackComplete)); !watching) {
        return watching;
    }
    Result<engine::JavaObject> activity = GetActivity();
    if (!activity) {
        return activity.Error();
    }
    Result<engine::JavaObject> intent = engine::JavaObject::New("android.content.Intent");
    Result<void> started = Ok();
    if (intent) {
        started = StartChooser(*activity, *intent, text, url, textureUrl);
    } else {
        started = intent.Error();
    }
    // Both go back also when a step failed; the failure then goes on to the caller.
    if (intent) {
        intent->Release();
    }
    activity->Release();
    return started;
}

} // namespace velmora
