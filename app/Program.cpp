#include "app/Program.h"

#include "app/BoardFile.h"
#include "app/BoardKeeper.h"
#include "app/CommandLine.h"
#include "app/FramePacer.h"
#include "app/GameLoop.h"
#include "app/InputScript.h"
#include "app/LiveObjects.h"
#include "app/RunOutputs.h"
#include "app/RunReport.h"
#include "app/SoundRecording.h"
#include "engine/android/AndroidStandIns.h"
#include "engine/android/JavaBridge.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/SoundControls.h"
#include "engine/core/Files.h"
#include "engine/core/FrameDemand.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Preferences.h"
#include "engine/core/Random.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/jobs/JobSystem.h"
#include "engine/render/GlContext.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/ui/CanvasDrawing.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/Asset.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/sdk/SdkCallbacks.h"
#include "engine/window/Window.h"
#include "game/interaction/GalleryKeeper.h"
#include "game/interaction/GalleryScreen.h"
#include "game/scenes/GameScenes.h"
#include "game/services/RuntimeInitializer.h"
#include "game/state/DataInstance.h"
#include "game/state/StageLoader.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>
#include <thread>

using namespace game;

namespace app {

namespace {

using velmora::Result;

constexpr int DEFAULT_HEADLESS_FRAMES = 600;
constexpr int MEMORY_SAMPLE_FRAMES = 60;   // resident memory is read once a second of frames
constexpr int PROGRESS_MIN_FRAMES = 10000; // headless runs this long say how far they are
constexpr const char* QUIT_KEY = "escape";
// A window draws this many frames after the last thing that moved or came in before it sleeps:
// what a frame set going (grains recorded for the next frame, a button's tint) is drawn first.
constexpr int QUIET_FRAMES_BEFORE_SLEEP = 10;
// While asleep the window still looks this often for an SDK's completion posted from a worker.
constexpr int SLEEP_CHECK_MS = 500;

using Clock = FramePacer::Clock;

double Milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

float Seconds(Clock::duration span) {
    return std::chrono::duration<float>(span).count();
}

// How a window's frame began: after the pacer's wait, or woken from a sleep.
struct FrameStart {
    double WaitMs = 0.0;
    bool Resumed = false;
};

// What a window did while it had nothing to draw.
struct WindowIdle {
    int QuietFrames = 0;      // frames in a row in which nothing moved, came in or asked for more
    double SleptFrames = 0.0; // display frames slept through: they count against --frames
    int Sleeps = 0;
    double SleptSeconds = 0.0;
};

struct Failure {
    int Code;
    std::string Message;
};

// Writes one output where it was asked for; the failure names the flag.
std::optional<std::string> WriteOutput(const std::filesystem::path& path,
                                       std::span<const uint8_t> bytes, std::ostream& out,
                                       const char* flag) {
    if (path.empty()) {
        return std::nullopt;
    }
    if (Result<void> written = WriteOutputFile(path, bytes, out); !written) {
        return fmt::format("{}: {}", flag, written.Error().Message);
    }
    return std::nullopt;
}

std::span<const uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

RunSummary Summarize(const Options& options, const GameLoop& loop, int frames, int delivered,
                     int undelivered) {
    RunSummary summary;
    summary.Frames = frames;
    summary.DeltaTime = options.DeltaTime;
    summary.Seed = options.Seed;
    summary.Threads = options.Threads;
    summary.Scene = options.Scene;
    summary.PausedFrames = loop.GetPausedFrames();
    summary.Grains = loop.GetGrainStats().GetCounts();
    summary.EventsDelivered = delivered;
    summary.EventsUndelivered = undelivered;
    // A scene without game state (a test scene) reports no stage.
    if (const auto* data = engine::SceneRegistry::Get().FindFirstObjectOfType<DataInstance>()) {
        summary.StageIndex = data->GetStageIndex();
        summary.StageName = data->Data().Name;
        summary.ColorIndex = data->ColorIndex;
        summary.End = data->End();
        summary.EndInterp = data->EndInterp;
        summary.Coverage = data->Coverage;
        summary.Grains.Undone = data->UndoneGrains;
    }
    return summary;
}

class Run {
public:
    Run(Options options, std::ostream& out, const RunObservers& observers)
        : _options(std::move(options))
        , _out(out)
        , _observers(observers) {}

    std::optional<Failure> Execute();

private:
    std::optional<Failure> Prepare();
    std::optional<Failure> PrepareGraphics();
    void PrepareSound();
    std::optional<Failure> PlayFrames();
    std::optional<Failure> ResumeBoard();
    void WireGallery();
    std::optional<std::vector<engine::InputEvent>>
    AwaitFrame(double framesLeft, Clock::time_point lastStart, int frame, FrameStart& begun);
    std::optional<std::vector<engine::InputEvent>> SleepUntilWoken(double framesLeft);
    bool HasWork(bool hadInput, int frame);
    double ShowPendingFrame();
    void SampleMemory(int frame);
    std::optional<Failure> WriteOutputs();

    Options _options;
    std::ostream& _out;
    const RunObservers& _observers;
    // Declared before the renderer, so the renderer goes first and its context after it.
    std::unique_ptr<engine::Window> _window;
    std::unique_ptr<engine::OffscreenContext> _offscreen;
    std::unique_ptr<engine::Renderer> _renderer;
    std::unique_ptr<engine::CanvasDrawing> _canvasDrawing; // the UI; goes before the renderer
    std::unique_ptr<engine::AudioDevice> _speakers; // a window's sound, where there is a device
    std::optional<SoundRecording> _recording;       // --audio
    StagesAsset* _stages = nullptr;
    InputScript _script;
    GameLoop _loop;
    std::unique_ptr<BoardKeeper> _keeper; // the saved board, where it is kept
    std::optional<FramePacer> _pacer;     // a window's
    WindowIdle _idle;
    bool _framePending = false; // drawn into the screen target, not yet shown in the window
    int _frames = 0;
    LiveObjects _beforeLoad;
    LiveObjects _afterLoad;
    LiveObjects _afterWarmup;
    ResidentMemory _resident;
};

std::optional<Failure> Run::Prepare() {
    if (!_options.Assets.empty()) {
        engine::Paths::SetShippedDataFolder(_options.Assets);
    }
    const std::filesystem::path stagesFolder = engine::Paths::ShippedDataFolder() / "stages";
    Result<StagesAsset*> stages = StageLoader::Load(stagesFolder);
    if (!stages) {
        return Failure{EXIT_DATA, stages.Error().Message};
    }
    _stages = *stages;
    engine::SceneRegistry& scenes = engine::SceneRegistry::Get();
    RegisterGameScenes(scenes, *_stages, _options.Stage.value_or(0));
    if (_options.ListStages || _options.ListScenes) {
        return std::nullopt;
    }
    const std::vector<std::string> names = scenes.GetRegisteredNames();
    if (std::find(names.begin(), names.end(), _options.Scene) == names.end()) {
        return Failure{EXIT_USAGE, fmt::format("--scene: no scene is named '{}' (see "
                                               "--list-scenes)",
                                               _options.Scene)};
    }
    const auto stageCount = static_cast<int>(_stages->Stages.size());
    if (_options.Stage && *_options.Stage >= stageCount) {
        return Failure{EXIT_USAGE, fmt::format("--stage: there is no stage {}; the stages are 0 "
                                               "to {} (see --list-stages)",
                                               *_options.Stage, stageCount - 1)};
    }
    if (!_options.Input.empty()) {
        Result<std::string> text =
            engine::ReadPlainFileText(_options.Input, MAX_INPUT_SCRIPT_BYTES);
        if (!text) {
            return Failure{EXIT_DATA, fmt::format("--input: {}", text.Error().Message)};
        }
        Result<InputScript> script = ParseInputScript(_options.Input.string(), *text);
        if (!script) {
            return Failure{EXIT_DATA, script.Error().Message};
        }
        _script = std::move(*script);
    }
    // Before the first frame: a run never plays for minutes only to find it cannot write.
    const OutputFile outputs[] = {{"--report", _options.Report},
                                  {"--timings", _options.Timings},
                                  {"--screenshot", _options.Screenshot},
                                  {"--grains", _options.Grains},
                                  {"--audio", _options.Audio}};
    const std::vector<InputFile> inputs =
        RunInputs(stagesFolder, engine::CanvasDrawing::FindDefaultFontFile(), _options.Input);
    if (std::optional<OutputProblem> problem = CheckOutputs(outputs, inputs)) {
        return Failure{problem->Code, problem->Message};
    }
    return std::nullopt;
}

// A window where one is asked for and can be opened; an offscreen GL context for a headless
// screenshot. Without GL the run goes on unrendered, which a screenshot cannot.
std::optional<Failure> Run::PrepareGraphics() {
    if (!_options.Headless) {
        // A window nobody can see would wait for a player for ever.
        if (Result<void> display = engine::Window::CheckDisplay(); !display) {
            return Failure{EXIT_USAGE, fmt::format("{}; run with --headless to play without one",
                                                   display.Error().Message)};
        }
        Result<std::unique_ptr<engine::Window>> window =
            engine::Window::Open({"Sandpaper", _options.Size, true});
        if (window) {
            _window = std::move(*window);
        } else {
            engine::LogWarning("App", "{}: running headless", window.Error().Message);
            _options.Headless = true;
        }
    }
    std::string noGl;
    // Headless runs render offscreen too: the screenshot and the share see the real picture.
    if (_window == nullptr && !_options.NoRender) {
        Result<std::unique_ptr<engine::OffscreenContext>> context =
            engine::OffscreenContext::Create();
        if (context) {
            _offscreen = std::move(*context);
        } else {
            noGl = context.Error().Message;
        }
    }
    if (engine::GlContext::IsCurrent()) {
        Result<std::unique_ptr<engine::Renderer>> renderer = engine::Renderer::Create();
        if (renderer) {
            _renderer = std::move(*renderer);
            auto ui = engine::CanvasDrawing::Create(*_renderer);
            if (ui) {
                _canvasDrawing = std::move(*ui);
            } else {
                engine::LogError("App", "{}: the UI is not drawn", ui.Error().Message);
            }
        } else {
            noGl = renderer.Error().Message;
        }
    }
    if (!noGl.empty()) {
        engine::LogWarning("App", "no GL ({}): running headless without rendering", noGl);
        if (!_options.Screenshot.empty()) {
            return Failure{EXIT_UNSUPPORTED,
                           fmt::format("--screenshot: nothing can be rendered here: {}", noGl)};
        }
    }
    _loop.SetRenderer(_renderer.get());
    return std::nullopt;
}

// A window plays through the speakers, where there are any; a headless run is silent (tests must
// make no sound) unless --audio records the mix, which needs no device.
void Run::PrepareSound() {
    if (_window != nullptr) {
        Result<std::unique_ptr<engine::AudioDevice>> speakers =
            engine::AudioDevice::Open(engine::SoundControls::Shared(), _options.Seed);
        if (speakers) {
            _speakers = std::move(*speakers);
        } else {
            engine::LogInfo("Audio", "{}: the game plays silent", speakers.Error().Message);
        }
    }
    if (!_options.Audio.empty()) {
        _recording.emplace(engine::SoundControls::Shared(), _options.Seed);
    }
}

std::optional<Failure> Run::PlayFrames() {
    engine::SceneRegistry& scenes = engine::SceneRegistry::Get();
    // On a desktop the Java stand-ins play the phone: declare the cache folder as the app's
    // file-provider root, as the app's manifest does on a phone.
    if (const auto cache = engine::Paths::TemporaryCacheFolder();
        cache && engine::JavaBridge::IsAvailable()) {
        if (auto declared = engine::AndroidStandIns::AddFileProviderRoot("cache", *cache);
            !declared) {
            engine::LogWarning("Share", "{}", declared.Error().Message);
        }
    }
    _beforeLoad = CountLiveObjects(nullptr);
    _resident.StartKb = ResidentKilobytes();
    RuntimeInitializer::InitializeBeforeSceneLoad();
    if (Result<void> loaded = scenes.Load(_options.Scene); !loaded) {
        return Failure{EXIT_DATA, loaded.Error().Message};
    }
    _afterLoad = CountLiveObjects(_loop.GetEntityWorld());
    if (_options.Stage) {
        if (auto* data = scenes.FindFirstObjectOfType<DataInstance>()) {
            data->StartAtStage(*_options.Stage);
        }
    }
    if (auto failure = ResumeBoard()) {
        return failure;
    }
    WireGallery();
    if (_renderer != nullptr) {
        // Before the first frame: the first touch and the first grains then cost no more than
        // any other frame.
        _renderer->WarmUp();
    }
    // A window plays until it is closed (or for --frames); a headless run for its frames.
    const bool windowed = _window != nullptr;
    _loop.KeepSamples(!windowed || !_options.Report.empty() || !_options.Timings.empty());
    const int limit = _options.Frames.value_or(windowed ? std::numeric_limits<int>::max()
                                                        : DEFAULT_HEADLESS_FRAMES);
    // A window without --frames has no known length: its warm-up is the first minute.
    _resident.WarmupFrames = limit == std::numeric_limits<int>::max() ? 3600 : limit / 10;
    const engine::Stopwatch run;
    if (windowed) {
        _pacer.emplace(_window->GetRefreshRate(), _window->SetVsync(true));
        // A frame is shown during the next one, once that one's simulation is done: meanwhile a
        // software renderer finishes drawing it on its own threads, so the two overlap instead of
        // adding up (the paper's turn is the longest simulation).
        _loop.SetBeforeDrawing([this] { return ShowPendingFrame(); });
    }
    Clock::time_point lastStart = Clock::now();
    int frame = 0;
    bool quit = false;
    for (; static_cast<double>(frame) + _idle.SleptFrames < limit && !quit; ++frame) {
        std::vector<engine::InputEvent> events = _script.EventsAt(frame);
        float deltaSeconds = _options.DeltaTime;
        FrameStart begun;
        if (windowed) {
            std::optional<std::vector<engine::InputEvent>> real = AwaitFrame(
                limit - static_cast<double>(frame) - _idle.SleptFrames, lastStart, frame, begun);
            if (!real || _window->IsCloseRequested()) {
                quit = real.has_value();
                break;
            }
            // Real input first, then what the script adds for this frame: one path for both.
            real->insert(real->end(), std::make_move_iterator(events.begin()),
                         std::make_move_iterator(events.end()));
            events = std::move(*real);
        }
        const bool keeping = _keeper != nullptr;
        std::vector<engine::InputEvent> appEvents;
        if (keeping) {
            std::copy_if(events.begin(), events.end(), std::back_inserter(appEvents),
                         [](const engine::InputEvent& event) {
                             return std::holds_alternative<engine::AppEvent>(event);
                         });
        }
        const Clock::time_point start = Clock::now();
        if (FrameSample* previous = _loop.GetLastSample(); previous != nullptr && !begun.Resumed) {
            previous->IntervalMs = Milliseconds(start - lastStart);
        }
        if (windowed && !_options.FixedDeltaTime && frame > 0) {
            // Wall time, but never a step so long that a stall throws the sand about; after a
            // sleep, one display frame, as if the game had been drawing all along.
            deltaSeconds = begun.Resumed ? Seconds(_pacer->GetPeriod())
                                         : std::clamp(Seconds(start - lastStart), 1e-4f, 0.1f);
        }
        lastStart = start;
        const bool hadInput = !events.empty();
        _loop.RunFrame(std::move(events), deltaSeconds);
        if (keeping) {
            _keeper->AfterFrame(appEvents, deltaSeconds, _loop);
        }
        if (_recording) {
            _recording->Advance(deltaSeconds);
        }
        _framePending = windowed && _renderer != nullptr && !_loop.IsPaused();
        if (FrameSample* sample = _loop.GetLastSample()) {
            sample->WaitMs = begun.WaitMs;
        }
        _idle.QuietFrames = HasWork(hadInput, frame) ? 0 : _idle.QuietFrames + 1;
        SampleMemory(frame);
        if (_observers.AfterEachFrame) {
            _observers.AfterEachFrame(frame);
        }
        quit = engine::Input::WasKeyPressed(QUIT_KEY);
        if (!windowed && limit >= PROGRESS_MIN_FRAMES && (frame + 1) % (limit / 10) == 0) {
            engine::LogInfo("Run", "frame {} of {}: {} grains alive, {:.0f} s so far", frame + 1,
                            limit, _loop.GetGrainStats().GetCounts().Alive,
                            run.ElapsedMs() / 1000.0);
        }
    }
    if (FrameSample* last = _loop.GetLastSample(); last != nullptr && last->IntervalMs == 0.0) {
        last->IntervalMs = Milliseconds(Clock::now() - lastStart);
    }
    _frames = frame;
    if (_keeper != nullptr) {
        // Whichever way the run ends, the board is on disk before the scene closes, and so is
        // the stage reached (kept with the preferences, for a board that cannot be read back).
        _keeper->Save(_loop);
        _keeper->Wait();
        if (engine::Preferences& preferences = engine::StoredPreferences(); preferences.IsDirty()) {
            if (Result<void> saved = preferences.Save(); !saved) {
                engine::LogError("Preferences", "{}", saved.Error().Message);
            }
        }
    }
    if (quit) {
        // Quitting leaves the foreground first, as on a phone: what saves on pause (the
        // preferences) saves now, before the scene closes.
        engine::LogInfo("App", "quit after {} frames", _frames);
        scenes.BroadcastPause(true);
    }
    _resident.EndKb = ResidentKilobytes();
    return std::nullopt;
}

// A window keeps the player's board; a headless run only with --resume, so that runs (and tests)
// stay independent of each other. --fresh starts a new board and --stage a given stage, either
// way saving over the old board from then on.
std::optional<Failure> Run::ResumeBoard() {
    engine::SceneRegistry& scenes = engine::SceneRegistry::Get();
    if ((_window == nullptr && !_options.Resume)
        || scenes.FindFirstObjectOfType<DataInstance>() == nullptr) {
        return std::nullopt;
    }
    const Result<std::filesystem::path> folder = engine::Paths::PersistentDataFolder();
    if (!folder) {
        engine::LogWarning("Board", "the board is not kept: {}", folder.Error().Message);
        return std::nullopt;
    }
    _keeper = std::make_unique<BoardKeeper>(*folder / BOARD_FILE_NAME);
    if (_options.Fresh || _options.Stage) {
        return std::nullopt;
    }
    if (_keeper->Resume(_loop) == BoardKeeper::Outcome::Restored) {
        return std::nullopt;
    }
    if (_keeper->NeedsReload()) {
        if (Result<void> loaded = scenes.Load(_options.Scene); !loaded) {
            return Failure{EXIT_DATA, loaded.Error().Message};
        }
        _loop.FollowOpenScene();
    }
    // No board to go on from: start at the stage the player had reached.
    auto* data = scenes.FindFirstObjectOfType<DataInstance>();
    const int reached = engine::StoredPreferences().GetInt("stage", 0);
    if (data != nullptr && reached > 0 && reached < static_cast<int>(_stages->Stages.size())) {
        data->StartAtStage(reached);
    }
    return std::nullopt;
}

// Finished pictures go to the player's pictures folder in the same runs that keep the board; the
// gallery draws its thumbnails with the UI's textures.
void Run::WireGallery() {
    engine::SceneRegistry& scenes = engine::SceneRegistry::Get();
    if (auto* keeper = scenes.FindFirstObjectOfType<GalleryKeeper>()) {
        keeper->Enabled = _window != nullptr || _options.Resume;
        if (_renderer != nullptr) {
            keeper->CaptureScene = [renderer =
                                        _renderer.get()](std::function<void(engine::Image)> done) {
                renderer->RequestSceneCapture(std::move(done));
                return true;
            };
        }
    }
    auto* gallery = scenes.FindFirstObjectOfType<GalleryScreen>();
    if (gallery != nullptr && _canvasDrawing != nullptr) {
        gallery->AddTexture = [ui =
                                   _canvasDrawing.get()](std::shared_ptr<engine::Texture> texture) {
            return ui->AddTexture(std::move(texture));
        };
        gallery->RemoveTexture = [ui = _canvasDrawing.get()](engine::UiTexture texture) {
            ui->RemoveTexture(texture);
        };
    }
}

// A window's next frame: at the pacer's turn, or, once nothing has moved for a while, when the
// window is woken. The input that came meanwhile; nothing when the frames ran out asleep.
std::optional<std::vector<engine::InputEvent>>
Run::AwaitFrame(double framesLeft, Clock::time_point lastStart, int frame, FrameStart& begun) {
    std::vector<engine::InputEvent> events;
    if (_idle.QuietFrames >= QUIET_FRAMES_BEFORE_SLEEP) {
        const Clock::time_point asleep = Clock::now();
        if (FrameSample* previous = _loop.GetLastSample()) {
            previous->IntervalMs = Milliseconds(asleep - lastStart);
        }
        ShowPendingFrame(); // the last frame, before the window waits with it
        if (_observers.BeforeSleep) {
            _observers.BeforeSleep(frame - 1);
        }
        std::optional<std::vector<engine::InputEvent>> woken = SleepUntilWoken(framesLeft);
        const Clock::duration slept = Clock::now() - asleep;
        ++_idle.Sleeps;
        _idle.SleptSeconds += Seconds(slept);
        _idle.SleptFrames += std::chrono::duration<double>(slept)
                             / std::chrono::duration<double>(_pacer->GetPeriod());
        _idle.QuietFrames = 0;
        if (!woken) {
            return std::nullopt;
        }
        events = std::move(*woken);
        _pacer->Resume();
        begun.Resumed = true;
    } else {
        const Clock::time_point before = Clock::now();
        std::this_thread::sleep_until(_pacer->NextTurn(before));
        begun.WaitMs = Milliseconds(Clock::now() - before);
        events = _window->PollEvents();
        _window->TakeRedrawRequest(); // drawn now anyway
    }
    if (_pacer->TakeVsyncFailure()) {
        _window->SetVsync(false);
        engine::LogInfo("Frames",
                        "the display does not pace the window's swaps: frames are paced "
                        "by a timer at {} a second",
                        _pacer->GetRate());
    }
    return events;
}

// Shows the last frame drawn, if it is not shown yet; the milliseconds that took (the copy to the
// window and the swap, a vsync wait and the rest of the software renderer's drawing included).
double Run::ShowPendingFrame() {
    if (!_framePending) {
        return 0.0;
    }
    _framePending = false;
    const engine::Stopwatch shown;
    _renderer->Present(_window->GetDrawableSize());
    _window->SwapBuffers();
    return shown.ElapsedMs();
}

// Waits for something to draw: input, a window to draw again, an SDK's completion, the close
// button. Nothing when the run's frames ran out meanwhile (asleep, they pass at the display's
// rate).
std::optional<std::vector<engine::InputEvent>> Run::SleepUntilWoken(double framesLeft) {
    const double secondsLeft =
        std::min(framesLeft * std::chrono::duration<double>(_pacer->GetPeriod()).count(), 1e7);
    const Clock::time_point deadline =
        Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(secondsLeft));
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int timeout = static_cast<int>(std::clamp<int64_t>(left.count(), 0, SLEEP_CHECK_MS));
        std::vector<engine::InputEvent> events = _window->WaitEvents(timeout);
        if (!events.empty() || _window->TakeRedrawRequest() || _window->IsCloseRequested()
            || engine::SdkCallbacks::CountPending() > 0) {
            return events;
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
    }
}

// Whether the next frame must be drawn: something came in or is still to come, something moves,
// sounds or asked for a frame. Only a window ever stops drawing.
bool Run::HasWork(bool hadInput, int frame) {
    const bool asked = engine::FrameDemand::Take(); // taken every frame, drawn or not
    if (_window == nullptr) {
        return true;
    }
    if (hadInput || asked || engine::Input::IsPointerDown() || _script.CountFrom(frame + 1) > 0
        || engine::SdkCallbacks::CountPending() > 0) {
        return true;
    }
    if (_loop.IsPaused()) {
        return false; // in the background nothing moves
    }
    return _loop.GetAwakeBodies() > 0 || _loop.IsSoundAsked()
           || (_speakers != nullptr && _speakers->IsAudible());
}

void Run::SampleMemory(int frame) {
    if (frame + 1 == _resident.WarmupFrames) {
        _resident.AfterWarmupKb = ResidentKilobytes();
        _resident.MaxAfterWarmupKb = _resident.AfterWarmupKb;
        _afterWarmup = CountLiveObjects(_loop.GetEntityWorld());
    } else if (frame + 1 > _resident.WarmupFrames && (frame + 1) % MEMORY_SAMPLE_FRAMES == 0) {
        _resident.MaxAfterWarmupKb = std::max(_resident.MaxAfterWarmupKb, ResidentKilobytes());
    }
}

std::optional<Failure> Run::WriteOutputs() {
    const int late = _script.CountFrom(_frames);
    if (late > 0) {
        engine::LogWarning("Input",
                           "{} scripted events are due after the last frame ({}) and "
                           "were not delivered",
                           late, _frames - 1);
    }
    const int undelivered = late + _loop.GetUndeliveredEvents();
    RunSummary summary =
        Summarize(_options, _loop, _frames, static_cast<int>(_script.Events.size()) - undelivered,
                  undelivered);
    summary.BeforeLoad = _beforeLoad;
    summary.AfterLoad = _afterLoad;
    summary.AfterWarmup = _afterWarmup;
    summary.LastFrame = CountLiveObjects(_loop.GetEntityWorld());
    summary.Resident = _resident;
    summary.SoundDevice = _speakers != nullptr ? _speakers->GetDriverName() : "";
    summary.Muted = engine::SoundControls::Shared().IsMuted();
    if (_pacer) {
        summary.Window = {_pacer->GetMode() == FramePacer::Mode::Vsync ? "vsync" : "timer",
                          _pacer->GetRate(), _idle.Sleeps, _idle.SleptSeconds};
    }
    const std::string grains = FormatGrains(_loop.GetGrainStats().GetRows());
    std::optional<engine::Image> screen;
    if (!_options.Screenshot.empty() && _renderer != nullptr) {
        screen = _renderer->CaptureScreen();
    }
    // Everything read from the scene: close it and drop its assets, so what it leaked (if anything)
    // is left to count.
    engine::SceneRegistry::Get().CloseAll();
    engine::AssetStore::Get().Clear();
    _stages = nullptr;
    _loop.FollowOpenScene();
    summary.AfterClose = CountLiveObjects(nullptr);

    const std::vector<FrameSample>& samples = _loop.GetSamples();
    // Every output is tried, whichever failed before it: one full disk costs no other file.
    std::vector<std::string> failures;
    const auto keep = [&failures](std::optional<std::string> failure) {
        if (failure) {
            failures.push_back(std::move(*failure));
        }
    };
    keep(WriteOutput(_options.Report, AsBytes(FormatReport(summary, samples)), _out, "--report"));
    keep(WriteOutput(_options.Timings, AsBytes(FormatTimings(samples)), _out, "--timings"));
    if (screen) {
        Result<std::vector<uint8_t>> png = engine::EncodePng(*screen);
        keep(png ? WriteOutput(_options.Screenshot, *png, _out, "--screenshot")
                 : fmt::format("--screenshot: {}", png.Error().Message));
    }
    keep(WriteOutput(_options.Grains, AsBytes(grains), _out, "--grains"));
    if (_recording) {
        keep(WriteOutput(_options.Audio, _recording->EncodeWav(), _out, "--audio"));
    }
    if (failures.empty()) {
        return std::nullopt;
    }
    return Failure{EXIT_DATA, fmt::format("{}", fmt::join(failures, "\nsandpaper: "))};
}

std::optional<Failure> Run::Execute() {
    if (auto failure = Prepare()) {
        return failure;
    }
    if (_options.ListStages) {
        for (size_t i = 0; i < _stages->Stages.size(); ++i) {
            _out << fmt::format("{} {}\n", i, _stages->Stages[i]->Name);
        }
    }
    if (_options.ListScenes) {
        for (const std::string& name : engine::SceneRegistry::Get().GetRegisteredNames()) {
            _out << name << '\n';
        }
    }
    if (_options.ListStages || _options.ListScenes) {
        return std::nullopt;
    }
    if (auto failure = PrepareGraphics()) {
        return failure;
    }
    PrepareSound();
    if (auto failure = PlayFrames()) {
        return failure;
    }
    return WriteOutputs();
}

} // namespace

int RunProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               const FrameObserver& afterEachFrame) {
    return RunProgram(arguments, out, err, RunObservers{afterEachFrame, {}});
}

int RunProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               const RunObservers& observers) {
    CommandLine commandLine = ParseCommandLine(arguments);
    if (commandLine.Stop) {
        (commandLine.Code == EXIT_OK ? out : err) << commandLine.Output;
        return commandLine.Code;
    }
    Options& options = commandLine.Values;
    if (options.Threads == 0) {
        options.Threads = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    }
    engine::Random::Seed(options.Seed);
    engine::Screen::SetSize(options.Size);
    engine::JobSystem::SetWorkerCount(options.Threads);

    const engine::ProcessStateGuard restoreAfterRun;
    Run run(std::move(options), out, observers);
    if (std::optional<Failure> failure = run.Execute()) {
        err << "sandpaper: " << failure->Message << '\n';
        return failure->Code;
    }
    return EXIT_OK;
}

} // namespace app
