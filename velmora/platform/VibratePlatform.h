#pragma once

#include "engine/android/JavaClass.h"
#include "engine/android/JavaObject.h"
#include "velmora/core/Result.h"

#include <cstdint>

namespace velmora {

/// One short haptic pulse through the Android system vibrator, 10 ms at full strength unless the
/// fields below are changed. From API level 26 it uses a one-shot effect, below that the plain
/// call with a duration. The Java handles are made by a set-up that runs once, at the first
/// PlayOneShot, and are kept for the process's life.
///
/// The state is public static fields: callers may change them between calls. Runs on the
/// caller's thread; nothing is synchronised, so call it from one thread (the main thread).
class VibratePlatform {
public:
    VibratePlatform() = default;

    /// The platform player's Java class, which hosts the game's activity.
    static inline engine::JavaClass playerClass;

    /// The running activity, read from playerClass.
    static inline engine::JavaObject currentActivity;

    /// The system vibrator service.
    static inline engine::JavaObject vibrator;

    /// android.os.VibrationEffect; a null handle on a device too old to have it.
    static inline engine::JavaClass vibrationEffect;

    /// android.os.Build$VERSION.
    static inline engine::JavaClass buildClass;

    /// The device's API level, read once at set-up.
    static inline int32_t android_version = 0;

    /// Pulse length in milliseconds.
    static inline int64_t DurationMilliSecond_Android = 10;

    /// Pulse strength, 1 to 255; 0 or less asks for the platform's default vibration instead.
    static inline int32_t Amplitude_Android = 255;

    /// Starts one pulse and returns at once; there is no cancel. Errors: the set-up failed (no
    /// Java bridge, no activity, no vibrator service; that error is returned by every call and
    /// logged once as a warning) or a Java call threw (the exception's class and message).
    static Result<void> PlayOneShot();
};

} // namespace velmora
