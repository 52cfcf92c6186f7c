#pragma once

#include "engine/scene/Object.h"
#include "engine/ui/UiText.h"
#include "game/state/SingletonComponent.h"

#include <cstdint>
#include <string>

namespace game {

/// The one-line overlay: the number of sand grains and the frame rate of the last frame,
/// "Count:{grains} Fps:{fps} ". One per scene, reached through its singleton holder.
class ShowInfo final : public SingletonComponent<ShowInfo> {
public:
    engine::Ref<engine::UiText> text; // the label
    int32_t Count = 0;                // written by SunaCounterSystem

    /// The overlay's line for a grain count and a frame that lasted frameSeconds.
    static std::string FormatLine(int32_t count, float frameSeconds);

protected:
    void OnUpdate() override;
};

} // namespace game
