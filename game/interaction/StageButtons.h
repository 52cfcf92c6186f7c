#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Button.h"

namespace game {

/// Wires the play screen's End and Next buttons to the store's entry points: End toggles the
/// stage end, Next moves on to the next stage.
class StageButtons final : public engine::Component {
public:
    engine::Ref<engine::Button> End;
    engine::Ref<engine::Button> Next;

protected:
    void OnCreate() override;
};

} // namespace game
