#pragma once

#include "engine/android/JavaObject.h"
#include "engine/core/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Control of the desktop stand-ins for the Android classes (the jar built with the bridge):
/// read back what they were asked, make a call throw, and set what a phone would supply. Tests
/// and the desktop build use it; on a phone the class does not exist and every call fails.
class AndroidStandIns {
public:
    static constexpr std::string_view CLASS_NAME = "com.velmora.standin.StandIns";

    /// A fresh phone: empty record, nothing armed, a new running activity, API level 34,
    /// package "com.velmora.sandpaper", no file-provider roots.
    static Result<void> Reset();

    /// The calls recorded since the last take, one line each, e.g.
    /// `Vibrator.vibrate(10L)` or `Activity.getSystemService("vibrator")`; clears them.
    static Result<std::vector<std::string>> TakeRecord();

    /// The intent of the latest successful startActivity (a null handle when there was none),
    /// to read back with its getters: getAction, getType, getStringExtra, getParcelableExtra.
    static Result<JavaObject> LastStartedIntent();

    /// The next recorded call named `call` ("Activity.startActivity") throws a new
    /// exceptionClass (an unchecked exception with a String constructor) with this message.
    static Result<void> FailNext(std::string_view call, std::string_view exceptionClass,
                                 std::string_view message);

    /// The device's API level, android.os.Build$VERSION.SDK_INT.
    static Result<void> SetSdkLevel(int32_t level);

    static Result<void> SetPackageName(std::string_view name);

    /// Declares a file-provider root as the app's provider paths would ("cache" -> folder).
    static Result<void> AddFileProviderRoot(std::string_view name,
                                            const std::filesystem::path& folder);
};

} // namespace engine
