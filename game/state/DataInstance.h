#pragma once

#include "engine/ecs/StateStream.h"
#include "engine/reactive/Observable.h"
#include "game/state/DataAsset.h"
#include "game/state/SingletonComponent.h"
#include "game/state/StagesAsset.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace game {

/// The game's shared state: which stage is played, the selected colour, whether and where sand
/// pours, the last drag, and whether the stage has ended. One per game scene, reached through
/// SingletonComponent<DataInstance>::Instance(). Written and read on the main thread; the
/// adhesion job also reads Data() from a worker, which is safe because the stage changes only in
/// UI events, never while that job runs.
class DataInstance final : public SingletonComponent<DataInstance> {
public:
    StagesAsset* Stages = nullptr; // the stage list, set when the scene is built

    int32_t ColorIndex = 0;                           // selected sand colour
    engine::ObservableProperty<bool> _NeedInit{true}; // the stage must be (re)built
    bool Emit = false;                                // sand flows from EmmitPoint
    float MoveX = 0.0f;                               // last horizontal drag delta, -1 to 1
    float MoveY = 0.0f;                               // last vertical drag delta, -1 to 1
    glm::vec3 EmmitPoint{0.0f};                       // world point sand pours from
    bool EmmitPointInit = false;                      // a new stroke starts at EmmitPoint
    float EndInterp = 0.0f;                           // 0 playing, 1 ended view
    float Coverage = 0.0f;    // share of the glued cells under a stuck grain, 0 to 1
    int32_t UndoneGrains = 0; // grains taken back by undo, over the whole run

    /// The most strokes that can be taken back, newest first.
    static constexpr size_t MAX_UNDO_STROKES = 20;

    /// The current stage. No range check of its own: the stage index always is in range.
    const DataAsset& Data() const { return *Stages->Stages[StageIndex]; }

    int32_t GetStageIndex() const { return StageIndex; }

    bool NeedInit() const { return _NeedInit.GetValue(); }

    void SetNeedInit(bool value) { _NeedInit.SetValue(value); }

    engine::ObservableProperty<bool>& OnInitAsObservable() { return _NeedInit; }

    bool End() const { return _End.GetValue(); }

    void SetEnd(bool value) { _End.SetValue(value); }

    engine::ObservableProperty<bool>& OnChangeEndAsObservable() { return _End; }

    void OnToggleEmit() { Emit = !Emit; }

    /// Always notifies: the new value differs from the old by construction.
    void OnToggleEnd() { SetEnd(!End()); }

    /// No range test: the colour buttons only produce valid indices.
    void SetColor(int32_t index) { ColorIndex = index; }

    /// A stroke began pouring (the spawner numbers them): it can be taken back until the stage
    /// ends.
    void NoteStroke(int32_t stroke);

    /// True while the last stroke can be taken back: before the stage end, with a stroke left.
    bool CanUndo() const { return !End() && !_undoStrokes.empty(); }

    /// Takes back the last stroke that is left (its grains go at the next simulation update);
    /// nothing once the stage has ended or no stroke is left.
    void OnUndo();

    /// The strokes whose grains are to go, taken by the undo system.
    std::vector<int32_t> TakeUndoneStrokes() { return std::exchange(_pendingUndo, {}); }

    /// Moves to the next stage (wrapping to the first), back to the playing state, and asks for a
    /// rebuild; subscribers of End and NeedInit run inside this call when their value changes.
    void OnNextStage();

    /// Starts play at the given stage instead of the first (the command line's --stage), asking
    /// for a rebuild. The index must be in range.
    void StartAtStage(int32_t index);

    /// Writes the play state of a saved board (stage, colour, pour, stage end).
    void SaveState(engine::StateWriter& out) const;

    /// Puts back a saved play state, notifying the subscribers of End and NeedInit as a stage
    /// change does (the colour buttons repaint). A finger that was down at the save is lifted:
    /// no finger is on a board that was just restored. Refuses a stage or colour out of range,
    /// changing nothing.
    engine::Result<void> RestoreState(engine::StateReader& in);

private:
    int32_t StageIndex = 0;
    engine::ObservableProperty<bool> _End{false};
    std::vector<int32_t> _undoStrokes; // oldest first, at most MAX_UNDO_STROKES
    std::vector<int32_t> _pendingUndo;
};

} // namespace game
