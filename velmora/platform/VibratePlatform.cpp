/*
 * Plays a pulse by one of three routes: the platform default when the amplitude is 0 or less, a
 * one-shot effect from API level 26, or the plain timed call below that. Before choosing,
 * PlayOneShot goes through SetUpOnce, which fills the public static handles that the routes then
 * read. SetUp stores each handle as soon as it is found, so a failure midway leaves the earlier
 * ones filled, but no route runs after a failed set-up.
 */
#include "velmora/platform/VibratePlatform.h"

#include "engine/android/PlayerHost.h"
#include "velmora/core/Log.h"

#include <mutex>
#include <utility>

namespace velmora {

namespace {

constexpr int32_t FIRST_LEVEL_WITH_EFFECTS = 26; // android.os.VibrationEffect appeared in API 26

// Prefixes a failure's message so that the log tells a set-up error from one raised while playing;
// a success passes through unchanged.
template <class T>
Result<T> InSetUp(engine::Result<T> result) {
    if (!result) {
        return Error("vibration set-up: {}", result.Error().Message);
    }
    return result;
}

// Fills the handles and the API level, in the order a phone needs them.
Result<void> SetUp() {
    Result<engine::JavaClass> player =
        InSetUp(engine::JavaClass::Find(engine::PlayerHost::CLASS_NAME));
    if (!player) {
        return player.Error();
    }
    VibratePlatform::playerClass = std::move(*player);
    Result<engine::JavaObject> activity =
        InSetUp(VibratePlatform::playerClass.GetStaticObject(engine::PlayerHost::ACTIVITY_FIELD));
    if (!activity) {
        return activity.Error();
    }
    // The Java call can succeed and still yield null. That counts as a failure and is kept like
    // any other, so the first PlayOneShot has to come after the activity exists.
    if (activity->IsNull()) {
        return Error("vibration set-up: {}.{} holds no activity yet",
                     engine::PlayerHost::CLASS_NAME, engine::PlayerHost::ACTIVITY_FIELD);
    }
    VibratePlatform::currentActivity = std::move(*activity);
    Result<engine::JavaObject> service =
        InSetUp(VibratePlatform::currentActivity.CallObject("getSystemService", {"vibrator"}));
    if (!service) {
        return service.Error();
    }
    if (service->IsNull()) {
        return Error("vibration set-up: the system has no \"vibrator\" service");
    }
    VibratePlatform::vibrator = std::move(*service);
    // Missing on devices below API 26, which never need it: the plain call serves them.
    if (Result<engine::JavaClass> effect = engine::JavaClass::Find("android.os.VibrationEffect")) {
        VibratePlatform::vibrationEffect = std::move(*effect);
    }
    Result<engine::JavaClass> build = InSetUp(engine::JavaClass::Find("android.os.Build$VERSION"));
    if (!build) {
        return build.Error();
    }
    VibratePlatform::buildClass = std::move(*build);
    Result<int32_t> level = InSetUp(VibratePlatform::buildClass.GetStaticInt("SDK_INT"));
    if (!level) {
        return level.Error();
    }
    VibratePlatform::android_version = *level;
    return Ok();
}

// The set-up's outcome; the first call runs it, and a failure stays for the process's life.
const Result<void>& SetUpOnce() {
    static const Result<void> outcome = SetUp();
    return outcome;
}

Result<void> PlayEffect() {
    // A failed lookup was passed over in SetUp, so it surfaces here, where the class is needed.
    if (VibratePlatform::vibrationEffect.IsNull()) {
        return Error("vibration: API level {} should have android.os.VibrationEffect, but it "
                     "was not found",
                     VibratePlatform::android_version);
    }
    // Built anew for each pulse, so changes to the duration or amplitude fields apply to the next
    // one.
    Result<engine::JavaObject> effect = VibratePlatform::vibrationEffect.CallStaticObject(
        "createOneShot",
        {VibratePlatform::DurationMilliSecond_Android, VibratePlatform::Amplitude_Android});
    if (!effect) {
        return effect.Error();
    }
    return VibratePlatform::vibrator.CallVoid("vibrate", {*effect});
}

} // namespace

Result<void> VibratePlatform::PlayOneShot() {
    const Result<void>& setUp = SetUpOnce();
    if (!setUp) {
        static std::once_flag reported;
        std::call_once(reported, [&setUp] {
            VEL_LOG_WARN("Vibration", "vibration is unavailable: {}", setUp.Error().Message);
        });
        return setUp.Error();
    }
    // No duration is passed on this route, so DurationMilliSecond_Android has no effect here.
    if (Amplitude_Android <= 0) {
        return engine::PlayerHost::VibrateDefault();
    }
    VEL_LOG_INFO("Vibration", "AndroidVersion:{}", android_version);
    if (android_version >= FIRST_LEVEL_WITH_EFFECTS) {
        return PlayEffect();
    }
    // At level 25, for example, only the duration is sent; an amplitude of 100 or 255 makes no
    // difference.
    return vibrator.CallVoid("vibrate", {DurationMilliSecond_Android});
}

} // namespace velmora
