#pragma once

#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"

#include <span>

namespace velmora {

class MultiTargetGraphics;

/// A button that shows each state by tinting every graphic of the MultiTargetGraphics on its own
/// object with that state's colour (the plain colour, no multiplier), instead of one target
/// graphic. Its own target graphic is tinted only if it is in the list.
class ButtonMultiGraphic final : public engine::Button {
public:
    /// The MultiTargetGraphics on the button's own object (looked up once it exists).
    velmora::MultiTargetGraphics* MultiTargetGraphics();

    /// The graphics it tints; empty without a MultiTargetGraphics.
    std::span<const engine::Ref<engine::Graphic>> TargetGraphics();

protected:
    void DoStateTransition(engine::SelectionState state, bool instant) override;

private:
    engine::Ref<velmora::MultiTargetGraphics> _MultiTargetGraphics;
};

} // namespace velmora
