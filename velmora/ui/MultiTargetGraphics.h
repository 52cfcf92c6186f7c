#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Graphic.h"

#include <span>
#include <utility>
#include <vector>

namespace velmora {

/// The graphics that a ButtonMultiGraphic on the same object tints together.
class MultiTargetGraphics final : public engine::Component {
public:
    MultiTargetGraphics() = default;

    explicit MultiTargetGraphics(std::vector<engine::Ref<engine::Graphic>> targetGraphics)
        : _TargetGraphics(std::move(targetGraphics)) {}

    std::span<const engine::Ref<engine::Graphic>> TargetGraphics() const { return _TargetGraphics; }

private:
    std::vector<engine::Ref<engine::Graphic>> _TargetGraphics;
};

} // namespace velmora
