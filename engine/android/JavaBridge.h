#pragma once

#include "engine/core/Result.h"

#include <filesystem>
#include <string>

namespace engine {

/// Where a desktop build finds its Java VM and the stand-in classes. Empty fields are looked up:
/// the VM library from $SANDPAPER_JVM_LIBRARY, then $JAVA_HOME/lib/server/libjvm.so, then the JDK
/// the build was configured with, then the loader's search path; the class path from
/// $SANDPAPER_JAVA_CLASS_PATH, then sandpaper-android.jar beside the executable, then the one the
/// build made.
struct JavaBridgeSettings {
    std::filesystem::path VmLibrary;
    std::string ClassPath; // entries separated by ':'
};

/// The process's connection to a Java VM, which JavaClass and JavaObject use. On a phone the app
/// hands over its VM; on a desktop the bridge starts one in the process (a JVM cannot be started
/// twice in a process, so the first outcome holds for the process's life). Where no JDK is
/// installed the bridge is unavailable, and every call fails with a message that says so.
/// Thread-safe.
class JavaBridge {
public:
    /// Starts the bridge once: later calls, and calls with other settings, return the first
    /// outcome. JavaClass::Find starts it with default settings when nothing did before.
    static Result<void> Start(const JavaBridgeSettings& settings = {});

    /// Starts the bridge if needed; true when Java calls can be made.
    static bool IsAvailable();

    /// For the phone's start-up code, before any other use: javaVm is the app's JavaVM*; classes
    /// are then found with the calling thread's context class loader (the app's).
    static Result<void> AdoptVirtualMachine(void* javaVm);

    /// How many JavaClass and JavaObject handles hold a reference now (leak checks in tests).
    static int CountLiveHandles();
};

} // namespace engine
