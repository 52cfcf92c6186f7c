#pragma once

#include "game/state/StagesAsset.h"
#include "velmora/core/Result.h"

#include <filesystem>

namespace game {

/// Reads the stage list and every stage it names from a stages folder: `stages.json`
/// (`{"stages": ["heart.json", ...]}`), each stage's JSON file and its glue-mask PNG.
/// Everything is checked here, once: a bad file is refused with one message naming the file and
/// the field, and nothing is created. Main thread only.
class StageLoader {
public:
    /// Largest mask side accepted, in cells: a stage file cannot make the game allocate without
    /// bound.
    static constexpr int MAX_CELLS_PER_SIDE = 4096;

    /// Loads the folder's stages into new assets of the AssetStore.
    static velmora::Result<StagesAsset*> Load(const std::filesystem::path& folder);
};

} // namespace game
