#pragma once

namespace game {

/// The start-up hook: brings up the outside services once per launch, before the first scene
/// loads. Holds no state. Main thread.
class RuntimeInitializer {
public:
    /// Logs, starts the social-network SDK through the AdManager singleton without waiting for
    /// it, then initialises the analytics SDK. The app calls it right before loading its first
    /// scene; nothing else does.
    static void InitializeBeforeSceneLoad();
};

} // namespace game
