/*
 * Drives one frame from input to sound. App events may flip the paused flag, events that can press
 * nothing are dropped, and the rest go to Input; unless paused, the world, the UI, the scenes,
 * physics and the renderer then take their turns. Phase timings gather in one sample, stored while
 * _keepSamples is set. The entity world is reached through a reference to its scene host and
 * searched for again once that reference is empty, which also moves drawing and grain counting to
 * the new world.
 */
#include "app/GameLoop.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/BuildPhysicsWorldSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/entities/EntityDrawing.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/sdk/SdkCallbacks.h"
#include "engine/window/Window.h"

#include <algorithm>

namespace app {

namespace {

// Times one phase of the frame into the sample.
class PhaseTimer {
public:
    PhaseTimer(FrameSample& sample, FramePhase phase)
        : _sample(sample)
        , _phase(phase) {}

    // The time is stored when the timer's scope closes, so the braces around a phase in RunFrame
    // decide what is measured. A phase that is skipped keeps the sample's 0.
    ~PhaseTimer() { _sample.PhaseMs[static_cast<size_t>(_phase)] = _watch.ElapsedMs(); }

    // A copy would write the same phase a second time when it is destroyed.
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
    FrameSample& _sample;
    FramePhase _phase;
    engine::Stopwatch _watch;
};

} // namespace

void GameLoop::DeliverAppEvents(const std::vector<engine::InputEvent>& events) {
    engine::SceneRegistry& scenes = engine::SceneRegistry::Get();
    for (const engine::InputEvent& event : events) {
        const auto* app = std::get_if<engine::AppEvent>(&event);
        if (app == nullptr) {
            continue;
        }
        switch (app->State) {
            case engine::AppState::Paused:
            case engine::AppState::Resumed: {
                const bool paused = app->State == engine::AppState::Paused;
                // Only a change is broadcast: two pauses in a row reach the scenes once. Focus
                // events are passed on as they come.
                if (paused != _paused) {
                    _paused = paused;
                    scenes.BroadcastPause(paused);
                }
                break;
            }
            case engine::AppState::Focused:
            case engine::AppState::Unfocused:
                scenes.BroadcastFocus(app->State == engine::AppState::Focused);
                break;
        }
    }
}

void GameLoop::TakeOutUndeliverable(std::vector<engine::InputEvent>& events) {
    std::erase_if(events, [this](const engine::InputEvent& event) {
        if (const auto* key = std::get_if<engine::KeyEvent>(&event)) {
            if (!engine::IsKeyName(key->Name)) {
                engine::LogWarning("Input", "key '{}': no key has this name; nothing was pressed",
                                   key->Name);
                ++_undelivered;
                return true;
            }
        } else if (const auto* click = std::get_if<engine::ClickEvent>(&event)) {
            // DeliverAppEvents has already run, so _paused holds the state after the frame's last
            // pause or resume: a click listed before a pause in the same frame is dropped too.
            if (_paused) {
                engine::LogWarning("Input", "click '{}': the game is paused; nothing was pressed",
                                   click->Target);
                ++_undelivered;
                return true;
            }
        }
        return false;
    });
}

int GameLoop::GetUndeliveredEvents() const {
    return _undelivered + _uiEvents.GetUndeliveredClicks();
}

GameLoop::GameLoop() = default;

// Defined here because the header only declares EntityDrawing, and the unique_ptr needs the
// complete type to delete it.
GameLoop::~GameLoop() = default;

engine::World* GameLoop::GetEntityWorld() {
    FollowOpenScene();
    return _worldHost ? &_worldHost->GetWorld() : nullptr;
}

void GameLoop::FollowOpenScene() {
    // While the reference holds, nothing is searched, so calling this every frame is cheap.
    if (!_worldHost) {
        _entityDrawing.reset(); // its world went with its scene
        _worldHost = engine::SceneRegistry::Get().FindFirstObjectOfType<engine::EntityWorldHost>();
        if (_worldHost) {
            _grains.Attach(_worldHost->GetWorld());
        }
        // The drawing is built only when a host is taken up, so the renderer has to be set before
        // the call that first finds the world.
        if (_worldHost && _renderer != nullptr) {
            _entityDrawing =
                std::make_unique<engine::EntityDrawing>(*_renderer, _worldHost->GetWorld());
        }
    }
}

void GameLoop::RunFrame(std::vector<engine::InputEvent> events, float deltaSeconds) {
    engine::SceneRegistry& scenes = engine::SceneRegistry::Get();
    FrameSample sample;
    sample.Frame = _frameCount++;
    const engine::Stopwatch frameWatch;
    engine::Time::BeginFrame(deltaSeconds);
    {
        const PhaseTimer timer(sample, FramePhase::Input);
        DeliverAppEvents(events);
        TakeOutUndeliverable(events);
        engine::Input::BeginFrame(std::move(events));
        // SDK completions reach their callers here, on the main thread, never mid-frame.
        engine::SdkCallbacks::DeliverPending();
    }
    // Fetched after the input phase and before any game work. Without a world the entity phases
    // are skipped, but the UI and the scenes still run.
    engine::World* world = GetEntityWorld();
    if (_paused) {
        ++_pausedFrames;
    } else {
        if (world != nullptr) {
            const PhaseTimer timer(sample, FramePhase::BeginCommands);
            // The step length has to be in place before the first of this frame's two world
            // updates.
            world->SetDeltaTime(deltaSeconds);
            world->UpdateInitialization();
        }
        {
            const PhaseTimer timer(sample, FramePhase::UiEvents);
            _uiEvents.ProcessFrame();
        }
        {
            const PhaseTimer timer(sample, FramePhase::SceneUpdate);
            scenes.Update();
        }
        if (world != nullptr) {
            const PhaseTimer timer(sample, FramePhase::Simulation);
            world->UpdateSimulation();
        }
        if (!_scenePhysics) {
            _scenePhysics = scenes.FindFirstObjectOfType<engine::PhysicsSceneHost>();
        }
        if (_scenePhysics) {
            const PhaseTimer timer(sample, FramePhase::ScenePhysics);
            _scenePhysics->GetPhysicsScene().Step(deltaSeconds);
        }
        if (_beforeDrawing) {
            sample.PresentMs = _beforeDrawing();
        }
        if (_renderer != nullptr) {
            const PhaseTimer timer(sample, FramePhase::Render);
            _renderer->RenderFrame();
            // Handed to the driver now: a software renderer draws it on its own threads while this
            // one goes on to the next frame.
            _renderer->Submit();
        }
    }
    {
        const PhaseTimer timer(sample, FramePhase::EndFrame);
        // Runs while paused as well, unlike the phases above.
        scenes.EndFrame();
    }
    // Comes after the end of the frame, so that grains made or destroyed up to that point are in
    // this frame's counts.
    _grains.Update();
    const GrainCounts counts = _grains.GetCounts();
    sample.Alive = counts.Alive;
    sample.Stuck = counts.Stuck;
    // The step ran on this thread. The jobs that read its events run on workers; the
    // end-of-simulation playback waited for those whose records it plays. Wait for any other
    // within this frame's time before reading the physics world.
    engine::World* physicsOwner = _worldHost ? &_worldHost->GetWorld() : nullptr;
    // The host is asked again here, so physics is null when the scene has closed and its reference
    // is empty.
    auto* physics = physicsOwner != nullptr
                        ? physicsOwner->GetSystem<engine::BuildPhysicsWorldSystem>()
                        : nullptr;
    if (physics != nullptr) {
        physics->GetSimulation().Complete();
    }
    // Taken after the wait for the physics jobs, so their remaining work counts as frame time. A
    // span of 12 ms with 4 ms in the callback records 8 ms.
    sample.FrameMs = frameWatch.ElapsedMs() - sample.PresentMs; // the last frame's, not this one's
    if (physics != nullptr) {
        sample.Awake = physics->GetPhysicsWorld().CountAwakeBodies();
    }
    _awake = sample.Awake;
    // What the sand did this frame is what it sounds like: nothing while the game is paused.
    if (physics != nullptr && !_paused) {
        // Made is a running total, so the difference is what this frame added: 120 now and 115
        // before gives 5 new grains.
        _sound.Update(counts.Made - _madeBefore, &physics->GetPhysicsWorld().GetGrainActivity(),
                      deltaSeconds);
    } else {
        _sound.Silence();
    }
    // Updated in silent frames too, so grains counted during a pause are not heard as a burst on
    // resuming.
    _madeBefore = counts.Made;
    if (_keepSamples) {
        _samples.push_back(sample);
    }
}

} // namespace app
