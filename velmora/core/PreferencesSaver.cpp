#include "velmora/core/PreferencesSaver.h"

#include "engine/core/Preferences.h"
#include "engine/scene/SceneObject.h"
#include "velmora/core/Log.h"

namespace velmora {

void PreferencesSaver::OnCreate() {
    GetSceneObject().KeepAcrossScenes();
}

void PreferencesSaver::OnPause(bool paused) {
    if (!paused) {
        return;
    }
    // A phone may kill a backgrounded app without warning: this is the last safe moment.
    if (auto saved = engine::StoredPreferences().Save(); !saved) {
        VEL_LOG_ERROR("Preferences", "{}", saved.Error().Message);
    }
}

} // namespace velmora
