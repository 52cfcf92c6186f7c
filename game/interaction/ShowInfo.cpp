#include "game/interaction/ShowInfo.h"

#include "engine/core/Time.h"

#include <fmt/format.h>

namespace game {

std::string ShowInfo::FormatLine(int32_t count, float frameSeconds) {
    const float fps = 1.0f / frameSeconds; // this one frame's rate, not an average
    // Seven significant digits at most, trailing zeros dropped: 62.5, 50, 59.88024.
    return fmt::format("Count:{} Fps:{:.7g} ", count, fps);
}

void ShowInfo::OnUpdate() {
    if (text) {
        text->SetText(FormatLine(Count, engine::Time::DeltaTime()));
    }
}

} // namespace game
