#include "engine/android/AndroidStandIns.h"

#include "engine/android/JavaClass.h"

#include <utility>

namespace engine {

namespace {

// Each control call finds the class anew and releases it at once: tests count live handles.
template <class Call>
auto WithStandIns(Call call) -> decltype(call(std::declval<const JavaClass&>())) {
    Result<JavaClass> standIns = JavaClass::Find(AndroidStandIns::CLASS_NAME);
    if (!standIns) {
        return standIns.Error();
    }
    return call(*standIns);
}

} // namespace

Result<void> AndroidStandIns::Reset() {
    return WithStandIns([](const JavaClass& c) { return c.CallStaticVoid("reset"); });
}

Result<std::vector<std::string>> AndroidStandIns::TakeRecord() {
    Result<std::string> joined =
        WithStandIns([](const JavaClass& c) { return c.CallStaticString("takeRecord"); });
    if (!joined) {
        return joined.Error();
    }
    std::vector<std::string> lines;
    // A view into joined, which must stay alive and unchanged while the loop runs.
    std::string_view rest = *joined;
    // Splits at newlines: "a\nb" gives "a" and "b". A trailing newline adds no empty line, an
    // empty record gives no lines, and an empty line in the middle is kept.
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        lines.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return lines;
}

Result<JavaObject> AndroidStandIns::LastStartedIntent() {
    return WithStandIns([](const JavaClass& c) { return c.CallStaticObject("lastStartedIntent"); });
}

Result<void> AndroidStandIns::FailNext(std::string_view call, std::string_view exceptionClass,
                                       std::string_view message) {
    return WithStandIns([&](const JavaClass& c) {
        return c.CallStaticVoid("failNext", {call, exceptionClass, message});
    });
}

Result<void> AndroidStandIns::SetSdkLevel(int32_t level) {
    Result<JavaClass> version = JavaClass::Find("android.os.Build$VERSION");
    if (!version) {
        return version.Error();
    }
    return version->SetStaticInt("SDK_INT", level);
}

Result<void> AndroidStandIns::SetPackageName(std::string_view name) {
    return WithStandIns(
        [&](const JavaClass& c) { return c.CallStaticVoid("setPackageName", {name}); });
}

Result<void> AndroidStandIns::AddFileProviderRoot(std::string_view name,
                                                  const std::filesystem::path& folder) {
    return WithStandIns([&](const JavaClass& c) {
        return c.CallStaticVoid("addFileProviderRoot", {name, folder.string()});
    });
}

} // namespace engine
