#include "game/scenes/PlayScreen.h"

#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiAnimator.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiGroup.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiText.h"
#include "game/interaction/ColorButtons.h"
#include "game/interaction/GlueSign.h"
#include "game/interaction/MainSceneManager.h"
#include "game/interaction/MuteButton.h"
#include "game/interaction/Notice.h"
#include "game/interaction/ShapeGlyph.h"
#include "game/interaction/ShowInfo.h"
#include "game/interaction/StageButtons.h"
#include "game/interaction/TouchArea.h"
#include "game/scenes/BoardControls.h"
#include "game/scenes/UiParts.h"
#include "velmora/share/SampleButtonShare.h"
#include "velmora/ui/NoDrawCanvasRenderer.h"
#include "velmora/ui/RoundRect.h"
#include "velmora/ui/SafeAreaAdd.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace game {

namespace {

constexpr glm::vec4 WHITE{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 WARNING{0.72f, 0.16f, 0.12f, 1.0f};
constexpr float SWATCH = 92.0f; // colour buttons, canvas units: large enough for a thumb
constexpr float SWATCH_GAP = 26.0f;
constexpr float BOARD_MARGIN = 0.3f; // the board reaches this far beyond the paper
constexpr float ROW_Y = 16.0f;       // the colour row's bottom edge, below the board
constexpr float MARK = 34.0f;        // the shape on each swatch
constexpr float RING = SWATCH + 22.0f;
constexpr float RING_WIDTH = 6.0f;
// One shape a colour: a player who cannot tell the hues apart tells the buttons apart by these.
constexpr GlyphShape MARKS[] = {GlyphShape::Dot, GlyphShape::Bar, GlyphShape::Ring,
                                GlyphShape::Triangle};

// The board point under the pointer: a ray from the main camera through the pointer, up to the
// touch area's ray length, against the scene's colliders (the board's).
std::optional<glm::vec3> LocateBoardPoint(engine::PhysicsScene& physics) {
    const engine::Camera* camera = engine::Camera::GetMain();
    if (camera == nullptr) {
        return std::nullopt;
    }
    const glm::vec2 screen = engine::WindowToScreenPoint(engine::Input::GetPointerPosition(),
                                                         engine::Screen::GetSize().y);
    const auto hit = physics.RayCast(camera->ScreenPointToRay(screen), TouchArea::RAY_LENGTH);
    if (!hit) {
        return std::nullopt;
    }
    return hit->Point;
}

ShapeGlyph& AddGlyph(engine::Scene& scene, const std::string& name, engine::UiRect& parent,
                     const engine::RectPlacement& placement, GlyphShape shape, glm::vec4 color) {
    engine::UiRect& rect = engine::CreateUiObject(scene, name, parent, placement);
    ShapeGlyph& glyph = rect.GetSceneObject().AddComponent<ShapeGlyph>();
    glyph.SetShape(shape);
    glyph.SetColor(color);
    return glyph;
}

// The selected swatch's marker: a dark ring around it and a pointer under it, so the choice shows
// by shape and place, not by a colour alone.
engine::SceneObject& BuildSelectionMarker(engine::Scene& scene, const std::string& name,
                                          engine::UiRect& parent, glm::vec2 at) {
    ShapeGlyph& ring = AddGlyph(scene, name + "Selected", parent,
                                engine::RectPlacement::At({0.5f, 0.5f}, at, glm::vec2(RING)),
                                GlyphShape::Ring, INK);
    ring.SetThickness(RING_WIDTH / (RING * 0.5f));
    AddGlyph(scene, name + "Pointer", ring.GetUiRect(),
             engine::RectPlacement::At({0.5f, 0.0f}, {0.0f, -12.0f}, {22.0f, 14.0f}),
             GlyphShape::Triangle, INK)
        .RaycastTarget = false;
    return ring.GetSceneObject();
}

// The four swatches along the bottom, each with its own mark, and the marker of the selected one.
void BuildColourRow(engine::Scene& scene, engine::UiRect& parent) {
    ColorButtons& group = parent.GetSceneObject().AddComponent<ColorButtons>();
    const float step = SWATCH + SWATCH_GAP;
    for (int i = 0; i < 4; ++i) {
        const glm::vec2 at((static_cast<float>(i) - 1.5f) * step, 0.0f);
        const std::string name = "Color" + std::to_string(i);
        engine::SceneObject& marker = BuildSelectionMarker(scene, name, parent, at);
        engine::Button& swatch =
            MakeRoundButton(scene, name, parent,
                            engine::RectPlacement::At({0.5f, 0.5f}, at, glm::vec2(SWATCH)), WHITE);
        ShapeGlyph& mark =
            AddGlyph(scene, name + "Mark", swatch.GetTargetGraphic()->GetUiRect(),
                     engine::RectPlacement::At({0.5f, 0.5f}, {}, glm::vec2(MARK)), MARKS[i], INK);
        mark.RaycastTarget = false; // the swatch under it takes the press
        ColorButton& colour = swatch.GetSceneObject().AddComponent<ColorButton>();
        colour.Select = marker;
        colour.Image = swatch.GetTargetGraphic();
        colour.Mark = mark;
        group.Buttons.emplace_back(colour);
    }
}

// The sound's switch, under Done beside Undo, shown while playing and at the stage's end alike.
void BuildMuteButton(engine::Scene& scene, engine::UiRect& parent) {
    engine::Button& button = MakeRoundButton(
        scene, "Mute", parent, engine::RectPlacement::At({1.0f, 1.0f}, {-24.0f, -92.0f}, {64, 64}),
        BUTTON_FACE);
    ShapeGlyph& icon = AddGlyph(scene, "MuteIcon", button.GetTargetGraphic()->GetUiRect(),
                                engine::RectPlacement::Fill(12.0f), GlyphShape::Speaker, INK);
    icon.RaycastTarget = false;
    MuteButton& mute = button.GetSceneObject().AddComponent<MuteButton>();
    mute.Button = button;
    mute.Icon = icon;
}

// A container that keeps its children clear of notches and system bars.
engine::UiRect& BuildSafeArea(engine::Scene& scene, engine::UiRect& canvas) {
    engine::UiRect& safe =
        engine::CreateUiObject(scene, "SafeArea", canvas, engine::RectPlacement::Fill());
    using Rule = velmora::SafeAreaAdd;
    safe.GetSceneObject().AddComponent<Rule>(std::vector<Rule::Element>{
        {Rule::Position::Top, Rule::Operate::Add, Rule::Area::Top},
        {Rule::Position::Bottom, Rule::Operate::Add, Rule::Area::Bottom},
        {Rule::Position::Left, Rule::Operate::Add, Rule::Area::Left},
        {Rule::Position::Right, Rule::Operate::Add, Rule::Area::Right},
    });
    return safe;
}

// The controls cross-fade where they stand: a row sliding back in would not be under a tap
// aimed at where it always is.
engine::UiClip ControlsClip(std::string name, engine::UiGroup& play, engine::UiGroup& ended,
                            bool show) {
    engine::UiClip clip;
    clip.Name = std::move(name);
    clip.Duration = 0.35f;
    clip.GroupAlphas = {{play, show ? 1.0f : 0.0f}, {ended, show ? 0.0f : 1.0f}};
    return clip;
}

// Under the info line, shown only while the space key has switched the glue off.
void BuildGlueSign(engine::Scene& scene, engine::UiRect& parent) {
    engine::UiText& sign =
        engine::CreateText(scene, "GlueOff", parent,
                           engine::RectPlacement::At({0.0f, 1.0f}, {24.0f, -66.0f}, {300, 32}),
                           "Glue off (press space)", 20.0f, engine::TextAlignment::MiddleLeft);
    sign.SetColor(WARNING);
    sign.RaycastTarget = false; // the board under it still takes the finger
    sign.GetSceneObject().SetActive(false);
    parent.GetSceneObject().AddComponent<GlueSign>().Sign = sign.GetSceneObject();
}

// Two lines of text on a plate above the end controls for a few seconds, where a desktop tells
// where a shared picture went.
Notice& BuildNotice(engine::Scene& scene, engine::UiRect& parent) {
    engine::UiRect& plate =
        engine::CreateUiObject(scene, "Notice", parent,
                               engine::RectPlacement::At({0.5f, 0.0f}, {0.0f, 150.0f}, {520, 64}));
    velmora::RoundRect& face = plate.GetSceneObject().AddComponent<velmora::RoundRect>();
    face.Round = 16.0f;
    face.SetColor(BUTTON_FACE);
    face.RaycastTarget = false; // the board under it still takes the finger
    engine::UiText& label =
        engine::CreateText(scene, "NoticeText", plate, engine::RectPlacement::Fill(), "", 18.0f,
                           engine::TextAlignment::MiddleCenter);
    label.SetColor(INK);
    label.RaycastTarget = false;
    plate.GetSceneObject().SetActive(false);
    Notice& notice = parent.GetSceneObject().AddComponent<Notice>();
    notice.Plate = plate.GetSceneObject();
    notice.Text = label;
    notice.Face = face;
    return notice;
}

} // namespace

void BuildPlayScreen(engine::Scene& scene, engine::PhysicsScene& physics) {
    engine::Canvas& canvas = engine::CreateCanvas(scene, "PlayCanvas");
    engine::UiRect& root = canvas.GetUiRect();

    // First child, so every control is drawn over it and takes its presses first.
    engine::UiRect& touch =
        engine::CreateUiObject(scene, "TouchArea", root, engine::RectPlacement::Fill());
    touch.GetSceneObject().AddComponent<velmora::NoDrawCanvasRenderer>();
    touch.GetSceneObject().AddComponent<TouchArea>(
        [&physics] { return LocateBoardPoint(physics); });

    engine::UiRect& safe = BuildSafeArea(scene, root);

    engine::UiText& info = engine::CreateText(
        scene, "Info", safe, engine::RectPlacement::At({0.0f, 1.0f}, {24.0f, -30.0f}, {300, 40}),
        "", 22.0f, engine::TextAlignment::MiddleLeft);
    info.SetColor(INK);
    info.GetSceneObject().AddComponent<ShowInfo>().text = info;
    BuildGlueSign(scene, safe);

    // Playing: the colour row and End.
    engine::UiRect& play =
        engine::CreateUiObject(scene, "PlayControls", safe, engine::RectPlacement::Fill());
    engine::UiGroup& playGroup = play.GetSceneObject().AddComponent<engine::UiGroup>();
    engine::Button& end = MakeRoundButton(
        scene, "End", play, engine::RectPlacement::At({1.0f, 1.0f}, {-24.0f, -20.0f}, {160, 64}),
        BUTTON_FACE);
    AddLabel(scene, end, "Done", 28.0f);
    engine::UiRect& bottomBar =
        engine::CreateUiObject(scene, "ColourRow", play,
                               engine::RectPlacement::At({0.5f, 0.0f}, {0.0f, ROW_Y}, {520, 130}));
    BuildColourRow(scene, bottomBar);

    // Ended: Next and Share.
    engine::UiRect& ended =
        engine::CreateUiObject(scene, "EndControls", safe, engine::RectPlacement::Fill());
    engine::UiGroup& endedGroup = ended.GetSceneObject().AddComponent<engine::UiGroup>();
    endedGroup.Alpha = 0.0f;
    engine::Button& next = MakeRoundButton(
        scene, "Next", ended, engine::RectPlacement::At({0.5f, 0.0f}, {70.0f, 40.0f}, {220, 84}),
        BUTTON_FACE);
    AddLabel(scene, next, "Next", 34.0f);
    engine::Button& share = MakeRoundButton(
        scene, "Share", ended, engine::RectPlacement::At({0.5f, 0.0f}, {-120.0f, 40.0f}, {120, 84}),
        BUTTON_FACE);
    AddLabel(scene, share, "Share", 26.0f);
    velmora::SampleButtonShare& sharing =
        share.GetSceneObject().AddComponent<velmora::SampleButtonShare>();
    BuildMuteButton(scene, safe);
    Notice& notice = BuildNotice(scene, safe);
    sharing.SavedOnDesktop = [notice = engine::Ref<Notice>(notice)](
                                 const velmora::Result<std::filesystem::path>& saved) {
        if (notice) {
            notice->Show(saved ? "Picture saved to\n" + saved->string()
                               : "The picture could not be saved:\n" + saved.Error().Message);
        }
    };

    engine::UiAnimator& animator = root.GetSceneObject().AddComponent<engine::UiAnimator>();
    animator.AddParameter(MainSceneManager::SHOW_PARAMETER, true);
    animator.AddTransition(MainSceneManager::SHOW_PARAMETER, true,
                           ControlsClip("Shown", playGroup, endedGroup, true));
    animator.AddTransition(MainSceneManager::SHOW_PARAMETER, false,
                           ControlsClip("Hidden", playGroup, endedGroup, false));
    root.GetSceneObject().AddComponent<MainSceneManager>().AnimatorUI = animator;

    // The buttons call the store's entry points, as a scene's UI wiring does.
    StageButtons& actions = root.GetSceneObject().AddComponent<StageButtons>();
    actions.End = end;
    actions.Next = next;
    BuildBoardControls(scene, {safe, play, ended, notice});
}

} // namespace game
