/*
 * Passes both ends as they stand to the engine's random generator.
 */
#include "velmora/core/RangeFloat.h"

#include "engine/core/Random.h"

namespace velmora {

float RangeFloat::RandomValue() const {
    return engine::Random::Range(Min, Max);
}

} // namespace velmora
