#pragma once

#include "engine/core/Log.h"

/// Logging for the library and the game: VEL_LOG_INFO("Share", "saved {}", path).
#define VEL_LOG_DEBUG(category, ...) ::engine::LogDebug(category, __VA_ARGS__)
#define VEL_LOG_INFO(category, ...) ::engine::LogInfo(category, __VA_ARGS__)
#define VEL_LOG_WARN(category, ...) ::engine::LogWarning(category, __VA_ARGS__)
#define VEL_LOG_ERROR(category, ...) ::engine::LogError(category, __VA_ARGS__)
