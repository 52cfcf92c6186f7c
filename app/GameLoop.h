#pragma once

#include "app/FrameTimings.h"
#include "app/GrainStats.h"
#include "app/SoundFeed.h"
#include "engine/conversion/EntityWorldHost.h"
#include "engine/input/InputEvent.h"
#include "engine/physics/PhysicsSceneHost.h"
#include "engine/scene/Object.h"
#include "engine/ui/EventSystem.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {
class EntityDrawing;
class Renderer;
} // namespace engine

namespace app {

/// Runs frames in the fixed order of docs/ARCHITECTURE.md, timing each phase: input, begin-of-frame
/// commands, UI events, scene updates, simulation, scene physics, render, end of frame. The same
/// loop serves windowed play, headless runs, tests and benchmarks. Main thread only.
class GameLoop {
public:
    GameLoop();
    ~GameLoop();
    GameLoop(const GameLoop&) = delete;
    GameLoop& operator=(const GameLoop&) = delete;

    /// Runs one frame of deltaSeconds with the input events that arrived before it.
    void RunFrame(std::vector<engine::InputEvent> events, float deltaSeconds);

    /// The timing of every frame so far, while they are kept (see KeepSamples).
    const std::vector<FrameSample>& GetSamples() const { return _samples; }

    /// The last frame's timing, to which the caller adds what happened around the frame (its
    /// pacing wait, its presentation, its interval); null while none is kept.
    FrameSample* GetLastSample() { return _samples.empty() ? nullptr : &_samples.back(); }

    /// Whether each frame's timing is kept (yes by default). A window that plays for hours with
    /// no report to write keeps none, so its memory stays flat.
    void KeepSamples(bool keep) { _keepSamples = keep; }

    /// True between a pause event and the next resume: the app is in the background, so the
    /// frames do no game work.
    bool IsPaused() const { return _paused; }

    int GetPausedFrames() const { return _pausedFrames; }

    /// Dynamic bodies (grains among them) that the last frame's physics step left awake.
    int GetAwakeBodies() const { return _awake; }

    /// The entity world of the open scene, if it has one (found again after a scene change).
    engine::World* GetEntityWorld();

    /// Lets go of what the loop kept for a world whose scene closed, and takes up the world of
    /// the scene open now, if any.
    void FollowOpenScene();

    /// The grains of the open scene's entity world, counted since it appeared.
    const GrainStats& GetGrainStats() const { return _grains; }

    GrainStats& GetGrainStats() { return _grains; }

    /// Draws each frame that is not paused with this renderer (null: no rendering).
    void SetRenderer(engine::Renderer* renderer) { _renderer = renderer; }

    /// Called in each frame that is not paused after its simulation, just before it is drawn; it
    /// returns how many milliseconds it took (a window shows the last frame here: see Program).
    using BeforeDrawing = std::function<double()>;

    void SetBeforeDrawing(BeforeDrawing callback) { _beforeDrawing = std::move(callback); }

    /// How many named events reached nothing so far, each logged once: keys no keyboard has,
    /// clicks on elements that are missing, hidden, disabled or covered, and clicks while paused.
    int GetUndeliveredEvents() const;

    /// True while what the sand did in the last frames still asks for sound.
    bool IsSoundAsked() const { return _sound.IsAsking(); }

private:
    void DeliverAppEvents(const std::vector<engine::InputEvent>& events);
    void TakeOutUndeliverable(std::vector<engine::InputEvent>& events);

    std::vector<FrameSample> _samples;
    bool _keepSamples = true;
    int _frameCount = 0;
    engine::EventSystem _uiEvents;
    GrainStats _grains;
    engine::Ref<engine::EntityWorldHost> _worldHost;
    engine::Ref<engine::PhysicsSceneHost> _scenePhysics;
    std::unique_ptr<engine::EntityDrawing> _entityDrawing; // the world's entities, while both exist
    engine::Renderer* _renderer = nullptr;
    BeforeDrawing _beforeDrawing;
    bool _paused = false;
    int _pausedFrames = 0;
    int _undelivered = 0; // besides the clicks the UI event system refused
    SoundFeed _sound{engine::SoundControls::Shared()};
    int _madeBefore = 0; // grains made before this frame
    int _awake = 0;
};

} // namespace app
