/*
 * Starts or adopts the process's Java VM and remembers how that went. Both ways in share one state
 * under a mutex, and whichever comes first fixes the outcome for good. A desktop start checks that
 * the build has a Java backend, resolves the class path, lists the VM libraries to try and hands
 * both to the backend. Settings win over environment variables, which win over the default
 * locations.
 */
#include "engine/android/JavaBridge.h"

#include "engine/android/JavaBackend.h"
#include "engine/android/JavaHandle.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace engine {

namespace {

constexpr const char* JAR_NAME = "sandpaper-android.jar";

struct BridgeState {
    std::mutex Mutex;
    std::optional<Result<void>> Outcome; // set once, by the first Start or adoption
};

// Never destroyed: handles held by static objects are released during exit, after ordinary
// statics may already be gone.
BridgeState& State() {
    static auto* state = new BridgeState;
    return *state;
}

std::string GetEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::vector<std::filesystem::path> VmLibraryCandidates(const JavaBridgeSettings& settings) {
    // A library named in the settings or the environment becomes the sole candidate, so a wrong
    // path gets no fallback from this list.
    if (!settings.VmLibrary.empty()) {
        return {settings.VmLibrary};
    }
    if (std::string fromEnvironment = GetEnvironment("SANDPAPER_JVM_LIBRARY");
        !fromEnvironment.empty()) {
        return {fromEnvironment};
    }
    std::vector<std::filesystem::path> candidates;
    if (std::string javaHome = GetEnvironment("JAVA_HOME"); !javaHome.empty()) {
        candidates.push_back(std::filesystem::path(javaHome) / "lib/server/libjvm.so");
    }
#ifdef SANDPAPER_JVM_LIBRARY_BUILD
    candidates.emplace_back(SANDPAPER_JVM_LIBRARY_BUILD);
#endif
    candidates.emplace_back("libjvm.so");
    return candidates;
}

Result<std::string> ResolveClassPath(const JavaBridgeSettings& settings) {
    if (!settings.ClassPath.empty()) {
        return settings.ClassPath;
    }
    if (std::string fromEnvironment = GetEnvironment("SANDPAPER_JAVA_CLASS_PATH");
        !fromEnvironment.empty()) {
        return fromEnvironment;
    }
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    // Looks for the jar beside the running executable, whatever the working directory is; if the
    // link cannot be read, that candidate is dropped.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        candidates.push_back(executable.parent_path() / JAR_NAME);
    }
#ifdef SANDPAPER_ANDROID_JAR_BUILD
    candidates.emplace_back(SANDPAPER_ANDROID_JAR_BUILD);
#endif
    std::string tried;
    for (const std::filesystem::path& candidate : candidates) {
        // With an error_code, a path that cannot be examined counts as false instead of throwing,
        // and the search moves on.
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate.string();
        }
        tried += (tried.empty() ? "" : ", ") + candidate.string();
    }
    return Error(
        "Java bridge unavailable: the stand-in classes ({}) were not found (looked at {}); "
        "build the engine_android_java target or set SANDPAPER_JAVA_CLASS_PATH",
        JAR_NAME, tried);
}

Result<void> StartDesktopVm(const JavaBridgeSettings& settings) {
    if (Result<void> builtIn = java_backend::CheckBuiltIn(); !builtIn) {
        return builtIn;
    }
    Result<std::string> classPath = ResolveClassPath(settings);
    if (!classPath) {
        return classPath.Error();
    }
    const std::vector<std::filesystem::path> libraries = VmLibraryCandidates(settings);
    return java_backend::StartVm(libraries, *classPath);
}

} // namespace

Result<void> JavaBridge::Start(const JavaBridgeSettings& settings) {
    BridgeState& state = State();
    const std::lock_guard lock(state.Mutex);
    // A failure is kept too: later calls get the same error without another attempt, and their
    // settings are ignored. Holding the lock throughout makes concurrent callers wait for the one
    // start.
    if (!state.Outcome) {
        state.Outcome = StartDesktopVm(settings);
    }
    return *state.Outcome;
}

bool JavaBridge::IsAvailable() {
    // More than a query: when nothing has started yet, this tries to start a VM, after which
    // adoption is refused.
    return Start().HasValue();
}

Result<void> JavaBridge::AdoptVirtualMachine(void* javaVm) {
    BridgeState& state = State();
    const std::lock_guard lock(state.Mutex);
    // Even a failed Start blocks adoption, since it sets the outcome as well.
    if (state.Outcome) {
        return Error("Java bridge: a Java VM is already in use; adopt the app's VM before the "
                     "first Java call");
    }
    state.Outcome = java_backend::AdoptVm(javaVm);
    return *state.Outcome;
}

int JavaBridge::CountLiveHandles() {
    return JavaHandle::CountLive();
}

} // namespace engine
