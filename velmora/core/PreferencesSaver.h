#pragma once

#include "engine/scene/Component.h"

namespace velmora {

/// Flushes the stored preferences to disk whenever the app goes to the background and something
/// changed, for the rest of the process: it keeps its scene object across scene changes.
class PreferencesSaver final : public engine::Component {
protected:
    void OnCreate() override;
    void OnPause(bool paused) override;
};

} // namespace velmora
