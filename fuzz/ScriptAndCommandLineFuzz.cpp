#include "app/CommandLine.h"
#include "app/InputScript.h"

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace fuzz {

int InputScript(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto script = app::ParseInputScript("fuzzed.txt", text); script) {
        // What a run asks of a parsed script: the events of a frame and those still due.
        (void)script->EventsAt(0);
        (void)script->CountFrom(1);
    }
    return 0;
}

int CommandLine(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(std::move(current));
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    arguments.push_back(std::move(current));
    (void)app::ParseCommandLine(arguments);
    return 0;
}

} // namespace fuzz
