/*
 * Places, tints and fades the ring from the store's pour state. While Emit is set the alpha is
 * held at 1; afterwards it falls linearly to 0, where the ring is deactivated.
 */
#include "game/interaction/PourRing.h"

#include "engine/core/FrameDemand.h"
#include "engine/core/Time.h"
#include "engine/scene/SceneTransform.h"
#include "game/interaction/TouchArea.h"
#include "game/state/DataInstance.h"

#include <algorithm>

namespace game {

void PourRing::OnUpdate() {
    DataInstance* data = SingletonComponent<DataInstance>::Instance();
    if (data == nullptr || !Ring || Material == nullptr) {
        return;
    }
    if (data->Emit) {
        _alpha = 1.0f;
        // The sand falls straight down from the pour point onto the board point under the finger.
        engine::RequireTransform(*Ring).SetPosition(data->EmmitPoint - TouchArea::POUR_HEIGHT
                                                    + glm::vec3(0.0f, LIFT, 0.0f));
        const std::vector<glm::vec4>& colors = data->Data().Colors;
        // An index outside the palette keeps the previous colour. A valid one overwrites the
        // material's alpha too, so the alpha has to be set after this branch.
        if (data->ColorIndex >= 0 && static_cast<size_t>(data->ColorIndex) < colors.size()) {
            Material->Color = colors[static_cast<size_t>(data->ColorIndex)];
        }
    } else {
        // A frame of 0.03 seconds takes off 0.1, so ten such frames finish the fade.
        _alpha = std::max(0.0f, _alpha - engine::Time::DeltaTime() / FADE_SECONDS);
    }
    Material->Color.a = _alpha;
    Ring->SetActive(_alpha > 0.0f);
    if (_alpha > 0.0f && !data->Emit) {
        engine::FrameDemand::RequestNextFrame(); // fading
    }
}

} // namespace game
