#pragma once

#include "engine/ecs/Selection.h"
#include "engine/ecs/System.h"

namespace game {

/// Takes back strokes: every grain a stroke that the store's undo gave up poured goes, loose or
/// stuck; grains of other strokes that it knocked loose stay where they are. The grains go on the
/// main thread at once, so the frame in which undo was pressed already shows the board without
/// them.
///
/// Reads: SunaStroke of the grains; the store's undone strokes (takes them). Writes: the store's
/// UndoneGrains. Structural changes: destroys the grains, on the main thread.
class UndoStrokeSystem final : public engine::System {
public:
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "UndoStrokeSystem";

    UndoStrokeSystem();

protected:
    void OnCreate(engine::SystemContext& context) override;
    void OnUpdate(engine::SystemContext& context) override;

private:
    engine::Selection _grains;
};

} // namespace game
