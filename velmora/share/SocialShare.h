#pragma once

#include "engine/android/JavaObject.h"
#include "engine/ui/FloatRect.h"
#include "velmora/core/Result.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace velmora {

/// Hands a text, a link and a PNG file to other apps through the Android share sheet, over the
/// Java bridge, and reports when the player comes back to the game. The file is offered through
/// the app's file provider from API level 24 (its authority is the package identifier followed by
/// ".fileprovider", and its paths must cover the file), as a plain file URI below that. Every Java
/// handle a share makes is released before it returns. Main thread only.
class SocialShare {
public:
    /// Outcomes of a share, kept as 32-bit numbers. The Android share never reports one; the
    /// values serve other platforms' shares.
    enum class SocialResult : int32_t {
        Unknown = 0,
        Success = 1,
        Cancel = 2,
        iOS_PhotoSuccess = 3,
        iOS_PhotoNoPermission = 4,
    };

    /// Receives a share's outcome (never called on Android).
    using CallbackShare = std::function<void(SocialResult)>;

    /// Runs once, at the first resume of the app after the share started.
    using CallbackComplete = std::function<void()>;

    SocialShare() = default;

    /// Shows the share sheet for the text, the link (appended to the text after a TAB) and the
    /// PNG file at textureUrl; any of the three may be empty. rect is the area of the control that
    /// started the share, in viewport units (0 to 1, origin lower-left); Android ignores it.
    /// callbackComplete is required: a watcher made first calls it on the next resume, also when
    /// the share then fails. Nothing checks that the file exists. Errors: the Java bridge is
    /// unavailable or a Java call threw (its class and message); no scene is open.
    [[nodiscard]] static Result<void>
    Share(CallbackShare callbackShare, CallbackComplete callbackComplete, engine::FloatRect rect,
          std::string_view text, std::string_view url = {}, std::string_view textureUrl = {});

private:
    // The running activity, read from the player's host class.
    static Result<engine::JavaObject> GetActivity();

    static Result<void> _Share(const CallbackShare& callbackShare,
                               CallbackComplete callbackComplete, engine::FloatRect rect,
                               std::string_view text, std::string_view url,
                               std::string_view textureUrl);
};

} // namespace velmora
