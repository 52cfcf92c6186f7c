#include "engine/runtime/ProcessStateGuard.h"

#include "engine/audio/SoundControls.h"
#include "engine/core/Paths.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/jobs/JobSystem.h"
#include "engine/scene/Asset.h"
#include "engine/scene/SceneRegistry.h"

namespace engine {

void ProcessStateGuard::Reset() {
    // Scenes first: their objects may still reach assets, input or the screen as they go.
    SceneRegistry::Get().CloseAll();
    AssetStore::Get().Clear();
    Input::Reset();
    Screen::Reset();
    JobSystem::UseDefaultWorkerCount();
    Time::Reset();
    Paths::SetShippedDataFolder({});
    SoundControls::Shared().Reset();
}

} // namespace engine
