#pragma once

#include <functional>
#include <optional>
#include <string>

namespace engine {

/// Stand-in for the social-network SDK, with the operations the game uses: initialise, the
/// initialised query and app-activation reports. No network is contacted. Initialisation is
/// asynchronous: it completes at the next SdkCallbacks::DeliverPending, never inside Init, and it
/// fails when SANDPAPER_SDK_FAIL names "social" (see SdkFailures). The SDK logs its own status
/// lines under "SocialSdk". Main thread only.
class SocialSdk {
public:
    /// Runs once when the initialisation has ended, whether it succeeded or not.
    using InitComplete = std::function<void()>;

    /// Told whether the game is shown when the SDK puts its own screens over it. The stand-in
    /// shows none, so it never calls it.
    using GameVisibility = std::function<void(bool isGameShown)>;

    /// A signed-in user's credentials, for apps that sign in before initialising.
    struct AuthResponse {
        std::string AccessToken;
    };

    /// True once an initialisation has succeeded.
    static bool IsInitialized();

    /// Starts the initialisation; onInitComplete runs when it ends. On an initialised SDK it only
    /// completes again.
    static void Init(InitComplete onInitComplete, GameVisibility onGameVisibility,
                     const std::optional<AuthResponse>& authResponse = std::nullopt);

    /// Reports that the app was activated (an analytics event of the SDK). Before a successful
    /// initialisation it is refused with a warning, as the SDK does.
    static void ActivateApp();

    /// How many activations were reported since start-up or Reset.
    static int CountAppActivations();

    /// Back to never initialised; a completion still pending is dropped (tests).
    static void Reset();
};

} // namespace engine
