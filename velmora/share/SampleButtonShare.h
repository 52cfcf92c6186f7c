#pragma once

#include "engine/render/Image.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/FloatRect.h"
#include "velmora/core/Result.h"

#include <filesystem>
#include <functional>
#include <utility>

namespace engine {
class Canvas;
class UiRect;
} // namespace engine

namespace velmora {

/// A ready-made share button: placed on the object of a UI button, each click captures the screen
/// to "test.png" in the temporary-cache folder (RGB, no alpha) and shares it through SocialShare
/// with a fixed text and link. On a desktop it also logs where the picture was saved. Failures
/// (no screen to capture, a cache folder that cannot be written, a Java error) are logged and the
/// game goes on. Main thread only.
class SampleButtonShare final : public engine::Component {
public:
    /// The screen's pixels, top row first.
    using ScreenCapture = std::function<engine::Image()>;

    /// Reads the screen from the renderer's screen target (the last frame drawn).
    SampleButtonShare() = default;

    /// Takes its pictures from the capture instead (a host with its own renderer, tests).
    explicit SampleButtonShare(ScreenCapture captureScreen)
        : CaptureScreen(std::move(captureScreen)) {}

    /// Where the screen's pixels come from; unset, the renderer's screen target is read.
    ScreenCapture CaptureScreen;

    /// Told, on a desktop, where each click's picture was saved or why it was not: no share sheet
    /// comes up there, so this is all the player would see. Main thread, within the click.
    std::function<void(const Result<std::filesystem::path>& saved)> SavedOnDesktop;

    /// The object's own UI rect, found once and kept.
    engine::UiRect* UiRect();

    /// The root canvas above UiRect(), kept until it is destroyed or no longer the root.
    engine::Canvas* Canvas();

    /// UiRect() in viewport units: 0 to 1 across the screen, origin lower-left. Empty (with a
    /// warning) when the object has no UI rect or no canvas above it.
    engine::FloatRect GetShareRect();

    /// Captures, saves and shares; what the button's clicks run.
    void Share();

protected:
    /// Listens to the clicks of the button on the same object (added before this component).
    void OnCreate() override;

private:
    engine::Ref<engine::UiRect> _UiRect;
    engine::Ref<engine::Canvas> _Canvas;
};

} // namespace velmora
