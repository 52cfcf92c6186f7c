// The bridge's backend for builds configured without a JDK: everything reports the bridge as
// unavailable, with the fix.

#include "engine/android/JavaBackend.h"

namespace engine::java_backend {

namespace {

// The one error that the functions below return, whatever their result type. Having it in one
// place keeps the advice to the user the same whichever call comes first.
Error Unavailable() {
    return Error("Java bridge unavailable: this build found no JDK when it was configured "
                 "(install default-jdk-headless with tools/install-deps, then configure again)");
}

} // namespace

Result<void> CheckBuiltIn() {
    return Unavailable();
}

// The class path and the other argument are ignored, and no VM is started.
Result<void> StartVm(std::span<const std::filesystem::path>, const std::string&) {
    return Unavailable();
}

Result<void> AdoptVm(void*) {
    return Unavailable();
}

Result<ClassRef> FindClass(std::string_view) {
    return Unavailable();
}

Result<ClassRef> GetObjectClass(Reference) {
    return Unavailable();
}

Result<Reference> NewObject(const ClassRef&, std::span<const JavaArg>) {
    return Unavailable();
}

Result<Value> Call(Reference, bool, std::string_view, std::span<const JavaArg>, Kind) {
    return Unavailable();
}

Result<Value> GetStaticField(const ClassRef&, std::string_view, Kind) {
    return Unavailable();
}

Result<void> SetStaticInt(const ClassRef&, std::string_view, int32_t) {
    return Unavailable();
}

// Returns void, so it has no way to report the missing bridge. NewObject and Call above fail
// without handing out a reference, so there is nothing to free.
void Release(Reference) {}

} // namespace engine::java_backend
