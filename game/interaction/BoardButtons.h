#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Button.h"

#include <functional>

namespace game {

/// The play screen's Undo and Gallery. Undo (or the undo key, which Ctrl+Z gives on a desktop)
/// takes back the last stroke and can be pressed only while a stroke can be taken back; Gallery
/// (or the g key) opens the gallery, once the stage has ended. Main thread.
class BoardButtons final : public engine::Component {
public:
    static constexpr const char* UNDO_KEY = "undo";
    static constexpr const char* GALLERY_KEY = "g";

    engine::Ref<engine::Button> Undo;
    engine::Ref<engine::Button> Gallery;
    std::function<void()> OpenGallery; // shows the gallery screen

protected:
    void OnCreate() override;
    void OnUpdate() override;
};

} // namespace game
