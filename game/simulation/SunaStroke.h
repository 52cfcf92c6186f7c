#pragma once

#include <cstdint>
#include <type_traits>

/// The stroke a grain was poured by: the spawner numbers strokes from 1 as they start, so undo
/// finds every grain of the last one, loose or stuck.
struct SunaStroke {
    int32_t Id = 0;
};

static_assert(std::is_trivially_copyable_v<SunaStroke>);
