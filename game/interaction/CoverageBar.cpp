/*
 * Compares the store's coverage and end flag with what was last shown on each update, and touches
 * the widgets and the stored best just when something differs. The bar moves in whole-percent
 * steps, while the end figure follows the exact share.
 */
#include "game/interaction/CoverageBar.h"

#include "engine/core/Preferences.h"
#include "engine/ui/UiRect.h"
#include "game/state/DataInstance.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

int Percent(float share) {
    // Rounds down, so 0.999 shows as 99% and 100% needs full coverage.
    return static_cast<int>(std::floor(std::clamp(share, 0.0f, 1.0f) * 100.0f));
}

} // namespace

void CoverageBar::OnUpdate() {
    const DataInstance& data = *SingletonComponent<DataInstance>::Instance();
    const int percent = Percent(data.Coverage);
    if (percent != _shownPercent) {
        _shownPercent = percent;
        if (Fill) {
            Fill->GetUiRect().SizeDelta.x = TrackWidth * std::clamp(data.Coverage, 0.0f, 1.0f);
            Fill->SetVerticesDirty();
        }
        if (Label) {
            Label->SetText(fmt::format("{}%", percent));
        }
    }
    const bool news = data.End() != _ended || data.Coverage != _endedCoverage;
    _ended = data.End();
    if (!_ended || !news) {
        return;
    }
    // After End the figure still grows while the loose sand slides off over the glue: the final
    // figure and the stage's best follow it.
    _endedCoverage = data.Coverage;
    engine::Preferences& preferences = engine::StoredPreferences();
    const std::string key = BestKey(data.Data().Name);
    const float best = std::max(preferences.GetFloat(key, 0.0f), data.Coverage);
    // The -1 default lets a first result of 0 be stored, since 0 > -1; with 0 already stored, 0 >
    // 0 skips the write.
    if (best > preferences.GetFloat(key, -1.0f)) {
        preferences.SetFloat(key, best);
    }
    if (Final) {
        Final->SetText(fmt::format("{}% covered  -  best {}%", percent, Percent(best)));
    }
}

} // namespace game
