/*
 * Turns frame phases into their report names and reduces a series of millisecond values to one
 * summary. Neither function keeps state between calls.
 */
#include "app/FrameTimings.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace app {

std::string_view PhaseName(FramePhase phase) {
    switch (phase) {
        case FramePhase::Input:
            return "input";
        case FramePhase::BeginCommands:
            return "begin_commands";
        case FramePhase::UiEvents:
            return "ui_events";
        case FramePhase::SceneUpdate:
            return "scene_update";
        case FramePhase::Simulation:
            return "simulation";
        case FramePhase::ScenePhysics:
            return "scene_physics";
        case FramePhase::Render:
            return "render";
        case FramePhase::EndFrame:
            return "end_frame";
    }
    return "unknown";
}

TimingSummary Summarize(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    // Nearest rank: of 30 values, the 0.95 rank is ceil(28.5) = 29, so the 29th smallest at index
    // 28. The clamp keeps the rank between 1 and the count, so taking 1 away stays inside the
    // series.
    const auto rank = [&values](double fraction) {
        const auto index =
            static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
        return values[std::clamp<size_t>(index, 1, values.size()) - 1];
    };
    const double sum = std::accumulate(values.begin(), values.end(), 0.0);
    // The order follows TimingSummary's fields, where Max stands before P99.
    return {sum / static_cast<double>(values.size()), rank(0.50), rank(0.95), values.back(),
            rank(0.99)};
}

} // namespace app
