// Writes the random player's input script: soak-script SEED FRAMES > script.txt
#include "tools/soak/SoakPlayer.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

// Succeeds only when the whole text is one number: "12x" stops at the x and fails, as do empty
// text, a value too large for Number and a minus sign for an unsigned type.
template <class Number>
bool Parse(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

int main(int argc, char** argv) {
    uint64_t seed = 0;
    int frames = 0;
    // The argument count is tested first, so argv[1] and argv[2] are read only when present.
    if (argc != 3 || !Parse(argv[1], seed) || !Parse(argv[2], frames) || frames < 1) {
        std::fputs("usage: soak-script SEED FRAMES\n", stderr);
        return 2;
    }
    const std::string script = tools::MakeSoakScript(seed, frames);
    std::fwrite(script.data(), 1, script.size(), stdout);
    return 0;
}
