#pragma once

#include "engine/ui/UiBuilder.h"

#include <glm/vec4.hpp>

#include <string>

namespace engine {
class Button;
class Scene;
class UiRect;
} // namespace engine

namespace game {

/// The ink of labels and marks, and the face of the round buttons, on every screen.
inline constexpr glm::vec4 INK{0.16f, 0.17f, 0.20f, 1.0f};
inline constexpr glm::vec4 BUTTON_FACE{1.0f, 1.0f, 1.0f, 0.92f};

/// A round button with a face and a name that scripts can click.
engine::Button& MakeRoundButton(engine::Scene& scene, const std::string& name,
                                engine::UiRect& parent, const engine::RectPlacement& placement,
                                glm::vec4 face);

/// Its label, in the ink, filling the button.
void AddLabel(engine::Scene& scene, engine::Button& button, const std::string& text, float size);

/// A round button of the usual face with its label.
engine::Button& MakeLabelledButton(engine::Scene& scene, const std::string& name,
                                   const std::string& label, engine::UiRect& parent,
                                   const engine::RectPlacement& placement);

} // namespace game
