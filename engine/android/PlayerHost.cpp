/*
 * Looks the Java host class up on every call and returns a failed lookup's error unchanged.
 */
#include "engine/android/PlayerHost.h"

#include "engine/android/JavaClass.h"

namespace engine {

Result<void> PlayerHost::VibrateDefault() {
    Result<JavaClass> host = JavaClass::Find(CLASS_NAME);
    if (!host) {
        return host.Error();
    }
    return host->CallStaticVoid("vibrateDefault");
}

} // namespace engine
