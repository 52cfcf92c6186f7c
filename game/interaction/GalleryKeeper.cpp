/*
 * Follows a stage end through a countdown, a capture and a background write. OnUpdate starts the
 * countdown when the presentation completes, calls Capture when it runs out, and later collects
 * the job's result. Capture passes CaptureScene a callback, which schedules the encoding and
 * writing once the picture arrives. The job reports back through a shared Keeping, and a non-null
 * _keeping marks a write whose result has not been collected yet.
 */
#include "game/interaction/GalleryKeeper.h"

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Time.h"
#include "engine/jobs/JobSystem.h"
#include "game/interaction/Notice.h"
#include "game/state/DataInstance.h"
#include "game/state/Gallery.h"

#include <ctime>
#include <utility>

namespace game {

void GalleryKeeper::OnUpdate() {
    const DataInstance& data = *SingletonComponent<DataInstance>::Instance();
    const bool presented = data.End() && data.EndInterp >= 1.0f;
    // A board resumed at its end was presented (and kept) before the game went away.
    if (presented && !_presented && _seen && Enabled) {
        _captureIn = SETTLE_SECONDS;
    }
    _presented = presented;
    _seen = true;
    // Leaving the end state cancels a pending countdown, so a stage restarted during the wait is
    // not captured.
    if (!presented) {
        _captureIn = -1.0f;
    } else if (_captureIn >= 0.0f) {
        // The count runs from the same update that set it. With steps of 0.5 s from 2 it reaches 0
        // on the fourth and fires on the fifth at -0.5, and below zero it stays idle.
        _captureIn -= engine::Time::DeltaTime();
        if (_captureIn < 0.0f) {
            Capture();
        }
    }
    if (_keeping && _job.IsCompleted()) {
        // Emptying _keeping frees the slot for another picture; the local pointer keeps the result
        // alive for the messages below.
        const std::shared_ptr<Keeping> done = std::exchange(_keeping, nullptr);
        engine::JobSystem::Complete(_job);
        if (done->Failure.empty()) {
            engine::LogInfo("Gallery", "the picture was kept as {}", done->Kept.string());
            Report("Kept in the gallery:\n" + done->Kept.filename().string());
        } else {
            engine::LogError("Gallery", "the picture could not be kept: {}", done->Failure);
            Report("The picture could not be kept:\n" + done->Failure);
        }
    }
}

void GalleryKeeper::OnDestroy() {
    engine::JobSystem::Complete(_job); // a picture being written is finished, not torn
}

void GalleryKeeper::Report(const std::string& message) {
    if (Notices) {
        Notices->Show(message);
    }
}

void GalleryKeeper::Capture() {
    const DataInstance& data = *SingletonComponent<DataInstance>::Instance();
    const velmora::Result<std::filesystem::path> folder = engine::Paths::PicturesFolder();
    if (!folder) {
        engine::LogError("Gallery", "the picture could not be kept: {}", folder.Error().Message);
        Report("The picture could not be kept:\n" + folder.Error().Message);
        return;
    }
    // The stage name and time are fixed at the request, so a stage change before the callback runs
    // does not alter the file name.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string name = Gallery::PictureName(data.Data().Name, local);
    auto keeping = std::make_shared<Keeping>();
    // The renderer calls back at its next frame: by then the scene may be gone.
    const auto done = [keeping, folder = *folder, name = std::move(name),
                       self = engine::Ref<GalleryKeeper>(*this)](engine::Image picture) {
        if (!self || self->_keeping != nullptr) {
            return; // the last picture is still being written: one at a time
        }
        self->_keeping = keeping;
        auto image = std::make_shared<engine::Image>(std::move(picture));
        self->_job = engine::JobSystem::Schedule([keeping, image, folder, name] {
            // Works on its own copies and shared pointers and does not touch the component. An
            // encoding error ends up in Failure just as a write error does.
            velmora::Result<std::vector<uint8_t>> png = engine::EncodePng(*image);
            velmora::Result<std::filesystem::path> kept =
                png ? Gallery::Keep(folder, name, *png)
                    : velmora::Result<std::filesystem::path>(png.Error());
            if (kept) {
                keeping->Kept = *kept;
            } else {
                keeping->Failure = kept.Error().Message;
            }
        });
    };
    if (!CaptureScene || !CaptureScene(done)) {
        // Logged once per component, as each later stage end would repeat it.
        if (!_saidNoPicture) {
            _saidNoPicture = true;
            engine::LogInfo("Gallery", "no picture is kept: nothing is drawn in this run");
        }
    }
}

} // namespace game
