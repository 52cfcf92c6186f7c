#include "engine/sdk/SdkFailures.h"

#include "engine/core/Log.h"

#include <cstdlib>

namespace engine {

namespace {

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone has no first character to keep and becomes an empty name, which Parse
    // skips.
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

SdkFailures SdkFailures::Parse(std::string_view list) {
    SdkFailures failures;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view name = Trim(list.substr(0, comma));
        // Cuts off the name just read; without a comma the list becomes empty and the loop ends.
        // "social, foo" sets Social, leaves " foo", then puts "foo" in Unknown.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (name == "social") {
            failures.Social = true;
        } else if (name == "analytics") {
            failures.Analytics = true;
        } else if (!name.empty()) {
            // Matching is exact, so "Social" with a capital ends up here too.
            failures.Unknown.emplace_back(name);
        }
    }
    return failures;
}

SdkFailures SdkFailures::FromEnvironment() {
    const char* list = std::getenv("SANDPAPER_SDK_FAIL");
    SdkFailures failures = Parse(list != nullptr ? list : "");
    for (const std::string& name : failures.Unknown) {
        LogWarning("Sdk", "SANDPAPER_SDK_FAIL: '{}' is not an SDK (known: social, analytics)",
                   name);
    }
    return failures;
}

} // namespace engine
