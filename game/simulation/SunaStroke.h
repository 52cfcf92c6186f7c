#pragma once

#include <cstdint>
#include <type_traits>

namespace game {

/// The stroke a grain was poured by: the spawner numbers strokes from 1 as they start, so undo
/// finds every grain of the last one, loose or stuck.
struct SunaStroke {
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "SunaStroke";

    int32_t Id = 0;
};

static_assert(std::is_trivially_copyable_v<SunaStroke>);

} // namespace game
