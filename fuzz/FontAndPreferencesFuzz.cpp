#include "engine/core/Preferences.h"
#include "engine/render/ui/FontAtlas.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace fuzz {

namespace {

bool SameValue(const engine::Preferences::Value& a, const engine::Preferences::Value& b) {
    const float* x = std::get_if<float>(&a);
    const float* y = std::get_if<float>(&b);
    if (x != nullptr && y != nullptr && std::isnan(*x) && std::isnan(*y)) {
        return true; // a NaN is saved as a NaN, whatever its payload
    }
    return a == b;
}

} // namespace

int Font(const uint8_t* data, size_t size) {
    auto face = engine::FontFace::FromBytes("fuzzed.ttf", std::vector<uint8_t>(data, data + size));
    if (face) {
        // A small size keeps each input quick; every glyph the atlas holds is still drawn.
        (void)engine::FontAtlas::Bake(**face, 8.0f, {1});
    }
    return 0;
}

int PreferencesFile(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = engine::Preferences::Parse(text);
    if (!parsed) {
        return 0;
    }
    // What was read is what a save writes and a later run reads back.
    engine::Preferences store({});
    for (const auto& [key, value] : *parsed) {
        if (const int* number = std::get_if<int>(&value)) {
            store.SetInt(key, *number);
        } else if (const float* real = std::get_if<float>(&value)) {
            store.SetFloat(key, *real);
        } else {
            store.SetString(key, std::get<std::string>(value));
        }
    }
    auto again = engine::Preferences::Parse(store.Serialize());
    if (!again || again->size() != parsed->size()) {
        std::abort();
    }
    for (const auto& [key, value] : *parsed) {
        const auto found = again->find(key);
        if (found == again->end() || !SameValue(found->second, value)) {
            std::abort();
        }
    }
    return 0;
}

} // namespace fuzz
