#pragma once

namespace engine {

/// Puts the state that lives for the whole process back as a fresh process has it when it goes:
/// every scene closed, the asset store empty, no input, the default screen and safe area, one
/// worker per hardware thread, time at zero, no shipped-data folder and the sound controls at rest.
/// A run holds one, and so does every test fixture that changes any of these. Main thread only.
///
/// As a member, declare it last: it then resets before the other members go, as a TearDown would,
/// and scene objects never outlive a GL context, window or world they draw on.
class ProcessStateGuard {
public:
    ProcessStateGuard() = default;
    ProcessStateGuard(const ProcessStateGuard&) = delete;
    ProcessStateGuard& operator=(const ProcessStateGuard&) = delete;

    ~ProcessStateGuard() { Reset(); }

    /// The same, now: for a start that must not see what an earlier owner left behind.
    static void Reset();
};

} // namespace engine
