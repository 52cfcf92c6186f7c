#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiText.h"

#include <string>

namespace game {

/// Shows how much of the picture is done: a thin bar with the percentage while playing, and the
/// final figure with the stage's best once it has ended. The best coverage of each stage is kept
/// in the stored preferences (saved with them when the app pauses or quits). Main thread.
class CoverageBar final : public engine::Component {
public:
    engine::Ref<engine::Graphic> Fill; // grows from the track's left edge
    engine::Ref<engine::UiText> Label; // "37%"
    engine::Ref<engine::UiText> Final; // on the end screen: "73% covered  ·  best 80%"
    float TrackWidth = 200.0f;         // canvas units

    /// The preferences key of a stage's best coverage.
    static std::string BestKey(const std::string& stageName) {
        return "best_coverage." + stageName;
    }

protected:
    void OnUpdate() override;

private:
    int _shownPercent = -1;
    float _endedCoverage = -1.0f; // the figure the end screen shows
    bool _ended = false;
};

} // namespace game
