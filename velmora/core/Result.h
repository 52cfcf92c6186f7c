#pragma once

#include "engine/core/Result.h"

namespace velmora {

using engine::Error;
using engine::Ok;
using engine::Result;

} // namespace velmora
