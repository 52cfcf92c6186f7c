#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/UiAnimator.h"

namespace game {

/// Shows the play controls while the stage is being played and hides them while it has ended, by
/// setting the "Show" parameter of the play UI's animation controller to the opposite of the
/// store's End flag.
class MainSceneManager final : public engine::Component {
public:
    static constexpr const char* SHOW_PARAMETER = "Show";

    engine::Ref<engine::UiAnimator> AnimatorUI;

protected:
    void OnCreate() override;
};

} // namespace game
