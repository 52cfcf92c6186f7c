#include "game/scenes/BoardControls.h"

#include "engine/ui/Button.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiText.h"
#include "game/interaction/BoardButtons.h"
#include "game/interaction/CoverageBar.h"
#include "game/interaction/Notice.h"
#include "velmora/ui/RoundRect.h"

namespace {

constexpr glm::vec4 INK{0.16f, 0.17f, 0.20f, 1.0f};
constexpr glm::vec4 BUTTON_FACE{1.0f, 1.0f, 1.0f, 0.92f};
constexpr glm::vec4 TRACK{0.16f, 0.17f, 0.20f, 0.25f};
constexpr glm::vec4 FILL{0.20f, 0.55f, 0.32f, 1.0f};
constexpr float BAR_WIDTH = 200.0f; // canvas units
constexpr float BAR_HEIGHT = 10.0f;

engine::Button& MakeLabelledButton(engine::Scene& scene, const std::string& name,
                                   const std::string& label, engine::UiRect& parent,
                                   const engine::RectPlacement& placement) {
    engine::UiRect& rect = engine::CreateUiObject(scene, name, parent, placement);
    velmora::RoundRect& shape = rect.GetSceneObject().AddComponent<velmora::RoundRect>();
    shape.Round = placement.SizeDelta.y * 0.5f;
    shape.SetColor(BUTTON_FACE);
    engine::Button& button = rect.GetSceneObject().AddComponent<engine::Button>();
    button.SetTargetGraphic(&shape);
    engine::UiText& text = engine::CreateText(
        scene, name + "Label", rect,
        engine::RectPlacement::Fill(), label, 24.0f, engine::TextAlignment::MiddleCenter);
    text.SetColor(INK);
    return button;
}

// A thin bar under the info line, and its percentage beside it.
void BuildCoverageBar(engine::Scene& scene, const BoardControlsParents& parents,
                      CoverageBar& bar) {
    engine::UiImage& track = engine::CreateImage(
        scene, "CoverageTrack", parents.Play,
        engine::RectPlacement::At({0.0f, 1.0f}, {24.0f, -96.0f}, {BAR_WIDTH, BAR_HEIGHT}), TRACK);
    track.RaycastTarget = false; // the board under it still takes the finger
    engine::UiImage& fill = engine::CreateImage(
        scene, "CoverageFill", track.GetUiRect(),
        engine::RectPlacement::At({0.0f, 0.5f}, {0.0f, 0.0f}, {0.0f, BAR_HEIGHT}), FILL);
    fill.RaycastTarget = false;
    engine::UiText& label = engine::CreateText(
        scene, "Coverage", parents.Play,
        engine::RectPlacement::At({0.0f, 1.0f}, {BAR_WIDTH + 36.0f, -86.0f}, {90, 30}), "0%",
        20.0f, engine::TextAlignment::MiddleLeft);
    label.SetColor(INK);
    engine::UiText& final = engine::CreateText(
        scene, "CoverageFinal", parents.Ended,
        engine::RectPlacement::At({0.5f, 1.0f}, {0.0f, -110.0f}, {500, 44}), "", 30.0f,
        engine::TextAlignment::MiddleCenter);
    final.SetColor(INK);
    bar.Fill = fill;
    bar.Label = label;
    bar.Final = final;
    bar.TrackWidth = BAR_WIDTH;
}

} // namespace

void BuildBoardControls(engine::Scene& scene, const BoardControlsParents& parents) {
    BoardButtons& buttons = parents.Safe.GetSceneObject().AddComponent<BoardButtons>();
    buttons.Undo = MakeLabelledButton(
        scene, "Undo", "Undo", parents.Play,
        engine::RectPlacement::At({1.0f, 1.0f}, {-24.0f, -96.0f}, {160, 56}));
    // Where Done was: the play controls have faded by the time the stage has ended.
    buttons.Gallery = MakeLabelledButton(
        scene, "Gallery", "Gallery", parents.Ended,
        engine::RectPlacement::At({1.0f, 1.0f}, {-24.0f, -20.0f}, {160, 64}));
    BuildCoverageBar(scene, parents, parents.Safe.GetSceneObject().AddComponent<CoverageBar>());
}
