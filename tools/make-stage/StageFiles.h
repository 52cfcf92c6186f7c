#pragma once

#include "engine/core/Result.h"
#include "tools/make-stage/Canvas.h"
#include "tools/make-stage/Pictures.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tools {

/// The glue mask as an 8-bit greyscale PNG: 255 where glued, 0 elsewhere, top row first.
engine::Result<std::vector<uint8_t>> EncodeMaskPng(const Canvas& canvas);

/// A colour picture of the stage for the author: each ink in its sand colour on white paper.
engine::Result<std::vector<uint8_t>> EncodePreviewPng(const Canvas& canvas, const StageArt& art);

/// The stage file: name, size, colours (three decimals at most) and the mask's file name.
std::string StageJson(const StageArt& art, const Canvas& canvas);

/// The stage list: every stage file in play order.
std::string StageListJson(std::span<const StageArt> stages);

/// Writes <Id>.json and <Id>.png into the folder.
engine::Result<void> WriteStage(const std::filesystem::path& folder, const StageArt& art,
                                const Canvas& canvas);

/// Writes <Id>-preview.png into the folder.
engine::Result<void> WritePreview(const std::filesystem::path& folder, const StageArt& art,
                                  const Canvas& canvas);

} // namespace tools
