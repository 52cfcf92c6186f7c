#pragma once

namespace engine {

/// Stand-in for the analytics SDK: one initialisation, its settings taken from the SDK's own
/// configuration (the stand-in has none). Asynchronous like the real one: it ends at the next
/// SdkCallbacks::DeliverPending, and fails when SANDPAPER_SDK_FAIL names "analytics". The SDK
/// logs its own status lines under "AnalyticsSdk". Main thread only.
class AnalyticsSdk {
public:
    /// Starts the initialisation and returns at once; nothing reports back to the caller. A
    /// second call while it runs or after it succeeded does nothing.
    static void Initialize();

    static bool IsInitialized();

    /// Back to never initialised; a completion still pending is dropped (tests).
    static void Reset();
};

} // namespace engine
