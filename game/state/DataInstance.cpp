/*
 * Holds the state changes behind stage switching, undo, and saving and restoring a board. A
 * stroke's number enters the undo list through NoteStroke, moves to the pending list in OnUndo,
 * and leaves when the undo system takes it. Changes of stage are announced through the NeedInit
 * property, whose subscribers run inside the setter.
 */
#include "game/state/DataInstance.h"

#include "engine/core/Assert.h"
#include "velmora/core/Log.h"

namespace game {

void DataInstance::OnNextStage() {
    StageIndex = StageIndex + 1;
    // With 3 stages, index 2 steps to 3 and wraps to 0, so Data() never sees an index past the
    // list.
    if (StageIndex >= static_cast<int32_t>(Stages->Stages.size())) {
        StageIndex = 0;
    }
    SetEnd(false);
    _undoStrokes.clear(); // the rebuild takes every grain: there is nothing left to take back
    _pendingUndo.clear();
    // Straight back to the playing pose: the paper and camera snap rather than ease back.
    EndInterp = 0.0f;
    // Raised last, so subscribers find the new stage, the empty undo lists and the playing pose
    // already in place.
    SetNeedInit(true);
}

void DataInstance::NoteStroke(int32_t stroke) {
    _undoStrokes.push_back(stroke);
    // The 21st stroke pushes out the oldest, whose grains stay on the board but can no longer be
    // undone.
    if (_undoStrokes.size() > MAX_UNDO_STROKES) {
        _undoStrokes.erase(_undoStrokes.begin());
    }
}

void DataInstance::OnUndo() {
    if (!CanUndo()) {
        return;
    }
    _pendingUndo.push_back(_undoStrokes.back());
    _undoStrokes.pop_back();
}

void DataInstance::StartAtStage(int32_t index) {
    engine::Expect(index >= 0 && index < static_cast<int32_t>(Stages->Stages.size()),
                   "start stage in range");
    StageIndex = index;
    SetNeedInit(true);
}

void DataInstance::SaveState(engine::StateWriter& out) const {
    // RestoreState reads these values back by position, so order and types must match there.
    out.Put(StageIndex);
    out.Put(ColorIndex);
    out.Put(static_cast<uint8_t>(NeedInit() ? 1 : 0));
    out.Put(static_cast<uint8_t>(End() ? 1 : 0));
    out.Put(EmmitPoint);
    out.Put(static_cast<uint8_t>(EmmitPointInit ? 1 : 0));
    out.Put(EndInterp);
    out.Put(Coverage);
    out.Put(UndoneGrains);
    out.PutVector(_undoStrokes);
    out.PutVector(_pendingUndo);
}

engine::Result<void> DataInstance::RestoreState(engine::StateReader& in) {
    // Everything is read into locals and checked before any member changes, so a refused state
    // leaves the current play untouched.
    const auto stage = in.Get<int32_t>();
    const auto color = in.Get<int32_t>();
    const bool needInit = in.Get<uint8_t>() != 0;
    const bool end = in.Get<uint8_t>() != 0;
    const auto point = in.Get<glm::vec3>();
    const bool pointInit = in.Get<uint8_t>() != 0;
    const auto endInterp = in.Get<float>();
    const auto coverage = in.Get<float>();
    const auto undone = in.Get<int32_t>();
    std::vector<int32_t> undoStrokes;
    std::vector<int32_t> pendingUndo;
    in.GetVector(undoStrokes);
    in.GetVector(pendingUndo);
    if (!in.IsGood()) {
        return engine::Error("the play state is cut short");
    }
    const auto stageCount = static_cast<int32_t>(Stages->Stages.size());
    if (stage < 0 || stage >= stageCount) {
        return engine::Error("saved stage {} is not one of the {} stages", stage, stageCount);
    }
    if (color < 0 || color >= DataAsset::COLOR_COUNT) {
        return engine::Error("saved colour {} is not one of the {} colours", color,
                             DataAsset::COLOR_COUNT);
    }
    if (undoStrokes.size() > MAX_UNDO_STROKES || undone < 0) {
        return engine::Error("the undo history holds {} strokes, more than {}", undoStrokes.size(),
                             MAX_UNDO_STROKES);
    }
    StageIndex = stage;
    ColorIndex = color;
    Coverage = coverage;
    UndoneGrains = undone;
    _undoStrokes = std::move(undoStrokes);
    _pendingUndo = std::move(pendingUndo);
    EmmitPoint = point;
    EmmitPointInit = pointInit;
    EndInterp = endInterp;
    Emit = false;
    MoveX = 0.0f;
    MoveY = 0.0f;
    // The plain fields are set by now, because subscribers run inside these setters and may read
    // them.
    SetEnd(end);
    // Through a rebuild request: what shows the stage (the colour buttons) follows it now.
    SetNeedInit(false);
    // Coming right after false, this is a change whatever the flag held before, so subscribers are
    // notified even when the saved value equals the current one.
    SetNeedInit(true);
    SetNeedInit(needInit);
    return engine::Ok();
}

} // namespace game
