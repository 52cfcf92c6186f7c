/*
 * Builds the undo and gallery buttons, the coverage bar and the whole gallery screen, and hands
 * the created widgets to the components that run them. Each builder creates its objects first and
 * then fills the component's fields with references to them. Creation order matters among
 * siblings, because later ones are drawn over earlier ones. BuildBoardControls ties the parts
 * together and expects the parent rects to exist already.
 */
#include "game/scenes/BoardControls.h"

#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiText.h"
#include "game/interaction/BoardButtons.h"
#include "game/interaction/CoverageBar.h"
#include "game/interaction/GalleryKeeper.h"
#include "game/interaction/GalleryScreen.h"
#include "game/interaction/Notice.h"
#include "game/scenes/UiParts.h"
#include "velmora/share/SampleButtonShare.h"

namespace game {

namespace {

constexpr glm::vec4 TRACK{0.16f, 0.17f, 0.20f, 0.25f};
constexpr glm::vec4 FILL{0.20f, 0.55f, 0.32f, 1.0f};
constexpr float BAR_WIDTH = 200.0f; // canvas units
constexpr float BAR_HEIGHT = 10.0f;

// A thin bar under the info line, and its percentage beside it.
void BuildCoverageBar(engine::Scene& scene, const BoardControlsParents& parents, CoverageBar& bar) {
    engine::UiImage& track = engine::CreateImage(
        scene, "CoverageTrack", parents.Play,
        engine::RectPlacement::At({0.0f, 1.0f}, {24.0f, -96.0f}, {BAR_WIDTH, BAR_HEIGHT}), TRACK);
    track.RaycastTarget = false; // the board under it still takes the finger
    // Anchored to the track's left edge with a width of zero, so the bar starts empty and a
    // growing width extends it to the right.
    engine::UiImage& fill = engine::CreateImage(
        scene, "CoverageFill", track.GetUiRect(),
        engine::RectPlacement::At({0.0f, 0.5f}, {0.0f, 0.0f}, {0.0f, BAR_HEIGHT}), FILL);
    fill.RaycastTarget = false;
    // The track spans 24 to 224 canvas units from the left; the label starts at 236, which leaves
    // a gap of 12.
    engine::UiText& label = engine::CreateText(
        scene, "Coverage", parents.Play,
        engine::RectPlacement::At({0.0f, 1.0f}, {BAR_WIDTH + 36.0f, -86.0f}, {90, 30}), "0%", 20.0f,
        engine::TextAlignment::MiddleLeft);
    label.SetColor(INK);
    // The final figure hangs under the Ended parent instead of Play, so it appears with the end
    // controls, and it stays blank until a text is set.
    engine::UiText& final =
        engine::CreateText(scene, "CoverageFinal", parents.Ended,
                           engine::RectPlacement::At({0.5f, 1.0f}, {0.0f, -168.0f}, {500, 44}), "",
                           30.0f, engine::TextAlignment::MiddleCenter);
    final.SetColor(INK);
    bar.Fill = fill;
    bar.Label = label;
    bar.Final = final;
    // The full length has to be passed on its own, since the fill's initial width of zero does not
    // tell it.
    bar.TrackWidth = BAR_WIDTH;
}

constexpr glm::vec4 GALLERY_BACK{0.93f, 0.92f, 0.89f, 1.0f};
constexpr glm::vec4 SHADE{0.0f, 0.0f, 0.0f, 0.55f};
constexpr int GALLERY_SORT_ORDER = 10; // over the play screen, taking every press while open

// The confirmation over the full-screen picture: Delete it, or keep it.
engine::SceneObject& BuildConfirm(engine::Scene& scene, engine::UiRect& parent,
                                  GalleryScreen& gallery) {
    // Covers the whole viewer and still takes presses, so Back, Share and Delete cannot be reached
    // while the question is up.
    engine::UiImage& shade =
        engine::CreateImage(scene, "GalleryConfirm", parent, engine::RectPlacement::Fill(), SHADE);
    engine::UiImage& plate = engine::CreateImage(
        scene, "GalleryConfirmPlate", shade.GetUiRect(),
        engine::RectPlacement::At({0.5f, 0.5f}, {0.0f, 0.0f}, {440, 220}), GALLERY_BACK);
    engine::UiText& question =
        engine::CreateText(scene, "GalleryConfirmText", plate.GetUiRect(),
                           engine::RectPlacement::At({0.5f, 1.0f}, {0.0f, -50.0f}, {400, 50}),
                           "Delete this picture?", 28.0f, engine::TextAlignment::MiddleCenter);
    question.SetColor(INK);
    // The two buttons are 170 wide and centred 100 to either side of the middle, which leaves 30
    // units between them.
    gallery.DeleteYes =
        MakeLabelledButton(scene, "GalleryDeleteYes", "Delete", plate.GetUiRect(),
                           engine::RectPlacement::At({0.5f, 0.0f}, {-100.0f, 60.0f}, {170, 64}));
    gallery.DeleteNo =
        MakeLabelledButton(scene, "GalleryDeleteNo", "Keep", plate.GetUiRect(),
                           engine::RectPlacement::At({0.5f, 0.0f}, {100.0f, 60.0f}, {170, 64}));
    // The shade is the parent of the plate and its contents, so switching this one object shows or
    // hides the complete question.
    return shade.GetSceneObject();
}

// One picture over the whole screen, with Back, Share and Delete along the bottom.
void BuildViewer(engine::Scene& scene, engine::UiRect& root, GalleryScreen& gallery) {
    engine::UiImage& back = engine::CreateImage(scene, "GalleryViewer", root,
                                                engine::RectPlacement::Fill(), GALLERY_BACK);
    engine::UiImage& picture = engine::CreateImage(scene, "GalleryViewerPicture", back.GetUiRect(),
                                                   engine::RectPlacement::Fill(), glm::vec4(1.0f));
    // Presses go through the picture to the backdrop behind it, which still keeps them from the
    // thumbnails below.
    picture.RaycastTarget = false;
    engine::UiText& name =
        engine::CreateText(scene, "GalleryViewerName", back.GetUiRect(),
                           engine::RectPlacement::At({0.5f, 1.0f}, {0.0f, -30.0f}, {520, 40}), "",
                           20.0f, engine::TextAlignment::MiddleCenter);
    name.SetColor(INK);
    // The three buttons along the bottom are 150 wide with centres 170 apart, so 20 units separate
    // them; a wider button needs new positions for its neighbours.
    gallery.Back =
        MakeLabelledButton(scene, "GalleryBack", "Back", back.GetUiRect(),
                           engine::RectPlacement::At({0.5f, 0.0f}, {-170.0f, 40.0f}, {150, 70}));
    engine::Button& share =
        MakeLabelledButton(scene, "GalleryShare", "Share", back.GetUiRect(),
                           engine::RectPlacement::At({0.5f, 0.0f}, {0.0f, 40.0f}, {150, 70}));
    // The same share as the play screen's Share, of this picture instead of the screen.
    share.GetSceneObject().AddComponent<velmora::SampleButtonShare>(
        [screen = engine::Ref<GalleryScreen>(gallery)] {
            // The reference is tested on each call, so a gallery that is gone yields an empty
            // image instead of a bad access.
            return screen ? screen->GetShownPicture() : engine::Image{};
        });
    gallery.Delete =
        MakeLabelledButton(scene, "GalleryDelete", "Delete", back.GetUiRect(),
                           engine::RectPlacement::At({0.5f, 0.0f}, {170.0f, 40.0f}, {150, 70}));
    // The backdrop is the parent of everything else in the viewer, so this one object stands for
    // all of it.
    gallery.Viewer = back.GetSceneObject();
    gallery.Picture = picture;
    // The line that shows the picture's name is also the one the gallery uses for its messages.
    gallery.Message = name;
    // Built last, so that the confirmation lies over the picture and the buttons.
    gallery.Confirm = BuildConfirm(scene, back.GetUiRect(), gallery);
}

// The gallery's own canvas over the play screen: the thumbnails below a header with Close.
GalleryScreen& BuildGalleryScreen(engine::Scene& scene) {
    engine::CanvasOptions options;
    options.SortOrder = GALLERY_SORT_ORDER;
    engine::Canvas& canvas = engine::CreateCanvas(scene, "GalleryCanvas", options);
    engine::UiRect& root = canvas.GetUiRect();
    engine::UiImage& screen = engine::CreateImage(scene, "GalleryRoot", root,
                                                  engine::RectPlacement::Fill(), GALLERY_BACK);
    // The component sits on the canvas root, not on the GalleryRoot image it receives as Root, so
    // deactivating that image does not deactivate the component.
    GalleryScreen& gallery = root.GetSceneObject().AddComponent<GalleryScreen>();
    engine::UiRect& view = engine::CreateUiObject(scene, "GalleryScroll", screen.GetUiRect(),
                                                  engine::RectPlacement::Fill());
    // Lowers the top edge by the header's height of 120; the two numbers must stay equal, or the
    // list would leave a gap or begin under the header.
    view.SetOffsetMax({0.0f, -120.0f}); // below the header
    // Hangs from the top centre of the view, so a change of its height moves the lower edge and
    // leaves the first row in place.
    engine::UiRect& content =
        engine::CreateUiObject(scene, "GalleryContent", view,
                               engine::RectPlacement::At({0.5f, 1.0f}, {0.0f, 0.0f}, {540, 100}));
    GalleryScroll& scroll = view.GetSceneObject().AddComponent<GalleryScroll>();
    scroll.Content = content;
    scroll.CanvasScale = canvas.GetScaleFactor();
    // Drawn after the thumbnails, so those scrolled up pass under it.
    engine::UiImage& header = engine::CreateImage(
        scene, "GalleryHeader", screen.GetUiRect(),
        engine::RectPlacement::At({0.5f, 1.0f}, {0.0f, 0.0f}, {540, 120}), GALLERY_BACK);
    engine::UiText& title =
        engine::CreateText(scene, "GalleryTitle", header.GetUiRect(),
                           engine::RectPlacement::At({0.0f, 0.5f}, {24.0f, 12.0f}, {300, 50}),
                           "Gallery", 34.0f, engine::TextAlignment::MiddleLeft);
    title.SetColor(INK);
    engine::UiText& count =
        engine::CreateText(scene, "GalleryCount", header.GetUiRect(),
                           engine::RectPlacement::At({0.0f, 0.5f}, {24.0f, -30.0f}, {340, 30}), "",
                           18.0f, engine::TextAlignment::MiddleLeft);
    count.SetColor(INK);
    gallery.Close =
        MakeLabelledButton(scene, "GalleryClose", "Close", header.GetUiRect(),
                           engine::RectPlacement::At({1.0f, 0.5f}, {-24.0f, 10.0f}, {140, 60}));
    gallery.Root = screen.GetSceneObject();
    gallery.Scroll = scroll;
    // The small line under the title serves as the Empty text too, so there is one label for both
    // uses.
    gallery.Empty = count;
    // Comes after the scroll view and the header, so the open viewer covers them both.
    BuildViewer(scene, screen.GetUiRect(), gallery);
    return gallery;
}

} // namespace

void BuildBoardControls(engine::Scene& scene, const BoardControlsParents& parents) {
    // The components are added to the Safe object, while their widgets go under Play or Ended, so
    // either group can be hidden without stopping the logic behind it.
    BoardButtons& buttons = parents.Safe.GetSceneObject().AddComponent<BoardButtons>();
    buttons.Undo =
        MakeLabelledButton(scene, "Undo", "Undo", parents.Play,
                           engine::RectPlacement::At({1.0f, 1.0f}, {-100.0f, -96.0f}, {120, 56}));
    // Where Done was: the play controls have faded by the time the stage has ended.
    buttons.Gallery =
        MakeLabelledButton(scene, "Gallery", "Gallery", parents.Ended,
                           engine::RectPlacement::At({1.0f, 1.0f}, {-24.0f, -20.0f}, {160, 64}));
    // The component is created in the call itself and its fields are filled before
    // BuildCoverageBar returns.
    BuildCoverageBar(scene, parents, parents.Safe.GetSceneObject().AddComponent<CoverageBar>());

    GalleryScreen& gallery = BuildGalleryScreen(scene);
    // Works as a toggle: a call while the gallery is open closes it. The captured reference is
    // tested first, so a call after the gallery is gone does nothing.
    buttons.OpenGallery = [screen = engine::Ref<GalleryScreen>(gallery)] {
        if (screen) {
            screen->IsOpen() ? screen->CloseScreen() : screen->Open();
        }
    };
    GalleryKeeper& keeper = parents.Safe.GetSceneObject().AddComponent<GalleryKeeper>();
    keeper.Notices = parents.Notices;
}

} // namespace game
