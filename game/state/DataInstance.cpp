#include "game/state/DataInstance.h"

#include "engine/core/Assert.h"
#include "velmora/core/Log.h"

void DataInstance::OnNextStage() {
    StageIndex = StageIndex + 1;
    if (StageIndex >= static_cast<int32_t>(Stages->Stages.size())) {
        StageIndex = 0;
    }
    SetEnd(false);
    // Straight back to the playing pose: the paper and camera snap rather than ease back.
    EndInterp = 0.0f;
    SetNeedInit(true);
}

void DataInstance::StartAtStage(int32_t index) {
    engine::Expect(index >= 0 && index < static_cast<int32_t>(Stages->Stages.size()),
                   "start stage in range");
    StageIndex = index;
    SetNeedInit(true);
}
