#pragma once

#include "engine/scene/Asset.h"
#include "game/state/DataAsset.h"

#include <vector>

namespace game {

/// The stages in play order. Holds at least one stage; the stages are assets of their own.
class StagesAsset final : public engine::Asset {
public:
    std::vector<DataAsset*> Stages;
};

} // namespace game
