#pragma once

#include "engine/scene/Asset.h"

#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace game {

/// One stage: the glue mask of the paper and the four sand colours. The mask has Width x Height
/// cells, 100 per unit of the paper's local space; cell (x, z) is Data[x + z * Width] and covers
/// local x in [x / 100, (x + 1) / 100) and local z in [z / 100, (z + 1) / 100). The stage's name is
/// the asset's Name.
class DataAsset final : public engine::Asset {
public:
    static constexpr int COLOR_COUNT = 4;

    int32_t Width = 0;  // cells along the paper's local x axis
    int32_t Height = 0; // cells along the paper's local z axis

    /// The glue mask, 1 where sand sticks. Bytes rather than bits: the adhesion job reads it from
    /// worker threads for every grain that touches the paper.
    std::vector<uint8_t> Data;

    /// Sand colours as RGBA, 0 to 1: entry i colours sand template i and colour button i.
    std::vector<glm::vec4> Colors = std::vector<glm::vec4>(COLOR_COUNT, glm::vec4(1.0f));
};

} // namespace game
