#pragma once

#include "engine/jobs/JobHandle.h"
#include "engine/render/Image.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace game {

class Notice;

/// Puts each finished picture into the gallery: when the presentation of a finished picture ends
/// (the paper has turned all the way up after End) and the loose sand has fallen out of view
/// (SETTLE_SECONDS later), the scene as drawn, without the UI, at the
/// screen's size, goes into the pictures folder as a PNG named after the stage and the moment.
/// Encoding and writing run on a worker; the notice then says where it went, or that it could not
/// be kept and why. Main thread, but for that worker.
class GalleryKeeper final : public engine::Component {
public:
    /// Asks for the next frame's picture without the UI, handed to done; false when nothing is
    /// drawn in this run.
    using SceneCapture = std::function<bool(std::function<void(engine::Image)> done)>;

    bool Enabled = false; // the player's own runs keep pictures; tests and tools do not
    SceneCapture CaptureScene;
    engine::Ref<Notice> Notices;

protected:
    void OnUpdate() override;
    void OnDestroy() override;

private:
    struct Keeping { // written by the job, read once it is complete
        std::filesystem::path Kept;
        std::string Failure;
    };

    void Capture();
    void Report(const std::string& message);

    static constexpr float SETTLE_SECONDS = 2.0f;

    bool _seen = false;      // the first update only learns where the stage stands
    bool _presented = false; // the current stage end has been presented: one picture each
    bool _saidNoPicture = false;
    float _captureIn = -1.0f; // seconds until the picture is taken; below 0: none due
    std::shared_ptr<Keeping> _keeping;
    engine::JobHandle _job;
};

} // namespace game
