/*
 * Runs a message's countdown: Show refills it and restores the alphas, and each update subtracts
 * the frame time, derives the fade from what is left and hides the plate at zero.
 */
#include "game/interaction/Notice.h"

#include "engine/core/FrameDemand.h"
#include "engine/core/Time.h"

#include <algorithm>

namespace game {

namespace {

constexpr float FADE_SECONDS = 0.5f;

void SetAlpha(engine::Graphic* graphic, float alpha) {
    if (graphic != nullptr) {
        glm::vec4 color = graphic->GetColor();
        color.a = alpha;
        graphic->SetColor(color);
    }
}

} // namespace

void Notice::Show(std::string message) {
    if (!Plate || !Text) {
        return;
    }
    Text->SetText(std::move(message));
    // A Show during a fade finds the face already dimmed, so the larger of the remembered and
    // current alpha is kept; otherwise the plate would grow fainter with each interrupted message.
    _faceAlpha = Face ? std::max(_faceAlpha, Face->GetColor().a) : 1.0f;
    SetAlpha(Text.Get(), 1.0f);
    SetAlpha(Face.Get(), _faceAlpha);
    Plate->SetActive(true);
    _left = SHOWN_SECONDS;
}

void Notice::OnUpdate() {
    if (_left <= 0.0f) {
        return;
    }
    _left -= engine::Time::DeltaTime();
    // With 2 seconds left the ratio 4 is clamped to 1; with 0.25 left the fade is 0.5.
    const float fade = std::clamp(_left / FADE_SECONDS, 0.0f, 1.0f);
    SetAlpha(Text.Get(), fade);
    SetAlpha(Face.Get(), _faceAlpha * fade);
    if (_left <= 0.0f && Plate) {
        Plate->SetActive(false);
    } else {
        engine::FrameDemand::RequestNextFrame(); // its time runs, and its fade must be seen
    }
}

} // namespace game
