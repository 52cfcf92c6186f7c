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
    // A phone may kill a backgrounded app without warning: this is the last safe moment. Only a
    // change is written, so a file this run could not read is not reported at every pause.
    engine::Preferences& preferences = engine::StoredPreferences();
    if (!preferences.IsDirty()) {
        return;
    }
    if (auto saved = preferences.Save(); !saved) {
        VEL_LOG_ERROR("Preferences", "{}", saved.Error().Message);
    }
}

} // namespace velmora
