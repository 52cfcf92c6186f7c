/*
 * Lists stored pictures as a scrolling grid of thumbnails and shows or deletes one at a time. Open
 * reads the files into shrunken thumbnails whose clicks call ShowPicture, which reads the chosen
 * file again at full size. The list, the thumbnail numbers and _shown share one indexing, so Open
 * releases the shown picture before it replaces the list. Textures registered through AddTexture
 * are tracked and handed back to RemoveTexture when the grid or the viewer is cleared.
 */
#include "game/interaction/GalleryScreen.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/Subscribe.h"
#include "engine/ui/UiBuilder.h"
#include "game/state/Gallery.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace game {

namespace {

// The largest picture file read back: a screen's PNG is a few megabytes at most.
constexpr uint64_t MAX_PICTURE_BYTES = uint64_t{64} << 20;
constexpr glm::vec4 THUMB_BACK{0.85f, 0.84f, 0.80f, 1.0f};

velmora::Result<engine::Image> ReadPicture(const std::filesystem::path& file) {
    velmora::Result<std::vector<uint8_t>> bytes =
        engine::ReadPlainFileBytes(file, MAX_PICTURE_BYTES);
    if (!bytes) {
        return bytes.Error();
    }
    velmora::Result<engine::Image> image = engine::DecodeImage(*bytes);
    if (!image) {
        // The file name is put in front because the decoder is given only bytes.
        return velmora::Error("{}: {}", file.filename().string(), image.Error().Message);
    }
    return image;
}

// A box-filtered copy shrunk by factor each way: thumbnails cost a sixteenth of the pictures.
engine::Image Shrink(const engine::Image& picture, int factor) {
    engine::Image small;
    // Sizes round down but stay at least 1: at factor 4 a width of 1083 gives 270, leaving out the
    // last 3 columns, and a width of 3 gives 1.
    small.Width = std::max(1, picture.Width / factor);
    small.Height = std::max(1, picture.Height / factor);
    small.Pixels.assign(static_cast<size_t>(small.Width) * small.Height * 4, 0);
    for (int y = 0; y < small.Height; ++y) {
        for (int x = 0; x < small.Width; ++x) {
            int sum[4] = {0, 0, 0, 0};
            int count = 0;
            // The bounds matter for a picture smaller than the factor: at width 3 and factor 4 the
            // block covers 3 columns, and count holds the pixels really added.
            for (int dy = 0; dy < factor && y * factor + dy < picture.Height; ++dy) {
                for (int dx = 0; dx < factor && x * factor + dx < picture.Width; ++dx) {
                    const size_t from = (static_cast<size_t>(y * factor + dy) * picture.Width
                                         + static_cast<size_t>(x * factor + dx))
                                        * 4;
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += picture.Pixels[from + static_cast<size_t>(c)];
                    }
                    ++count;
                }
            }
            const size_t to = (static_cast<size_t>(y) * small.Width + static_cast<size_t>(x)) * 4;
            for (int c = 0; c < 4; ++c) {
                small.Pixels[to + static_cast<size_t>(c)] =
                    static_cast<uint8_t>(sum[c] / std::max(1, count));
            }
        }
    }
    return small;
}

} // namespace

// [Scroll]

void GalleryScroll::OnPointerDown(const engine::PointerEventData& event) {
    (void)event;
    _moved = 0.0f;
}

void GalleryScroll::OnDrag(const engine::PointerEventData& event) {
    // Adds up distance travelled, not displacement, so 10 pixels down and 10 back count as 20,
    // which is no tap.
    _moved += std::abs(event.Delta.x) + std::abs(event.Delta.y);
    // Screen pixels become canvas units: 30 pixels at a scale of 1.5 scroll by 20. The lower limit
    // prevents a division by zero.
    ScrollBy(event.Delta.y / std::max(CanvasScale, 1e-3f));
}

void GalleryScroll::OnUpdate() {
    if (!engine::Input::IsPointerDown()) {
        _moved = 0.0f;
    }
}

void GalleryScroll::ScrollBy(float dy) {
    const auto* view = GetSceneObject().GetComponent<engine::UiRect>();
    const float visible = view != nullptr ? view->GetRect().Height : 0.0f;
    // Content shorter than the view leaves no room to scroll. With 1000 units of content in a view
    // of 800, most is 200, so an offset of 150 moved by 100 stops at 200.
    const float most = std::max(0.0f, ContentHeight - visible);
    _offset = std::clamp(_offset + dy, 0.0f, most);
    if (Content) {
        Content->AnchoredPosition.y = _offset;
    }
}

void GalleryScroll::Reset() {
    _offset = 0.0f;
    _moved = 0.0f;
    ScrollBy(0.0f);
}

// [Screen]

void GalleryScreen::OnCreate() {
    // Skips unassigned buttons. The action is captured by value because it is called long after
    // this function has returned.
    const auto on = [this](const engine::Ref<engine::Button>& button, auto action) {
        if (button) {
            engine::SubscribeWhileAlive(button->GetClicks(), *this,
                                        [action](const engine::Click&) { action(); });
        }
    };
    on(Close, [this] { CloseScreen(); });
    on(Back, [this] {
        ReleaseShown();
        if (Viewer) {
            Viewer->SetActive(false);
        }
    });
    on(Delete, [this] {
        if (Confirm && _shown) {
            Confirm->SetActive(true);
        }
    });
    on(DeleteNo, [this] {
        if (Confirm) {
            Confirm->SetActive(false);
        }
    });
    on(DeleteYes, [this] { DeleteShown(); });
    if (Root) {
        Root->SetActive(false);
    }
}

void GalleryScreen::OnDestroy() {
    ClearThumbnails();
    ReleaseShown();
}

bool GalleryScreen::IsOpen() const {
    return Root && Root->IsActive();
}

void GalleryScreen::Open() {
    ClearThumbnails();
    ReleaseShown();
    const velmora::Result<std::filesystem::path> folder = engine::Paths::PicturesFolder();
    // When the folder cannot be had, the gallery opens as an empty one.
    _pictures = folder ? Gallery::List(*folder) : std::vector<std::filesystem::path>{};
    if (Root) {
        Root->SetActive(true);
    }
    if (Viewer) {
        Viewer->SetActive(false);
    }
    if (Confirm) {
        Confirm->SetActive(false);
    }
    for (size_t i = 0; i < _pictures.size(); ++i) {
        velmora::Result<engine::Image> picture = ReadPicture(_pictures[i]);
        if (!picture) {
            engine::LogWarning("Gallery", "{}", picture.Error().Message);
        }
        // An unreadable file still gets a blank tile, so tile i keeps matching _pictures[i]. Only
        // the shrunken copy is passed on; the full picture is dropped at the end of each pass.
        AddThumbnail(static_cast<int>(i),
                     picture ? Shrink(*picture, THUMB_SHRINK) : engine::Image{});
    }
    if (Empty) {
        Empty->SetText(_pictures.empty() ? "No pictures yet: finish a stage to keep one"
                                         : fmt::format("{} pictures", _pictures.size()));
    }
    if (Scroll) {
        // Rounds up to whole rows: 7 pictures in 3 columns give (7 + 2) / 3 = 3 rows, and a
        // content height of 18 + 3 * 295.33 = 904.
        const int rows = (static_cast<int>(_pictures.size()) + COLUMNS - 1) / COLUMNS;
        Scroll->ContentHeight = GAP + static_cast<float>(rows) * (THUMB_HEIGHT + GAP);
        Scroll->Reset();
    }
}

void GalleryScreen::CloseScreen() {
    ClearThumbnails();
    ReleaseShown();
    if (Root) {
        Root->SetActive(false);
    }
}

void GalleryScreen::AddThumbnail(int index, const engine::Image& picture) {
    if (!Scroll || !Scroll->Content) {
        return;
    }
    const int row = index / COLUMNS;
    const int column = index % COLUMNS;
    // x is measured from the middle column: -174, 0 and 174 for columns 0 to 2. Row 0 sits at -18
    // and row 1 at about -313, down from the top edge.
    const glm::vec2 at(static_cast<float>(column - 1) * (THUMB_WIDTH + GAP),
                       -(GAP + static_cast<float>(row) * (THUMB_HEIGHT + GAP)));
    engine::Button& button = engine::CreateButton(
        GetSceneObject().GetScene(), fmt::format("GalleryPicture{}", index), *Scroll->Content,
        engine::RectPlacement::At({0.5f, 1.0f}, at, {THUMB_WIDTH, THUMB_HEIGHT}), THUMB_BACK);
    if (picture.Width > 0 && AddTexture) {
        auto texture = std::make_shared<engine::Texture>(picture.Width, picture.Height);
        texture->SetImage(picture);
        const engine::UiTexture id = AddTexture(std::move(texture));
        _textures.push_back(id);
        if (auto* image = button.GetSceneObject().GetComponent<engine::UiImage>()) {
            image->SetTexture(id);
            image->SetColor(glm::vec4(1.0f));
        }
    }
    engine::SubscribeWhileAlive(button.GetClicks(), *this, [this, index](const engine::Click&) {
        if (!Scroll || !Scroll->WasDragged()) {
            ShowPicture(index);
        }
    });
    _thumbnails.emplace_back(button.GetSceneObject());
}

void GalleryScreen::ClearThumbnails() {
    for (const engine::Ref<engine::SceneObject>& thumbnail : _thumbnails) {
        if (thumbnail) {
            thumbnail->SetActive(false);
            engine::Destroy(*thumbnail);
        }
    }
    _thumbnails.clear();
    for (const engine::UiTexture texture : _textures) {
        if (RemoveTexture) {
            RemoveTexture(texture);
        }
    }
    _textures.clear();
}

bool GalleryScreen::ShowPicture(int index) {
    if (index < 0 || static_cast<size_t>(index) >= _pictures.size()) {
        return false;
    }
    // The old picture is let go before the read, so after a failure GetShownPicture gives an empty
    // image and Delete has nothing to act on.
    ReleaseShown();
    velmora::Result<engine::Image> picture = ReadPicture(_pictures[static_cast<size_t>(index)]);
    if (!picture) {
        engine::LogWarning("Gallery", "{}", picture.Error().Message);
        return false;
    }
    _shown = index;
    _shownTexture = std::make_shared<engine::Texture>(picture->Width, picture->Height);
    _shownTexture->SetImage(std::move(*picture));
    // Without AddTexture the texture is still kept, and GetShownPicture can read it.
    if (AddTexture && Picture) {
        _shownId = AddTexture(_shownTexture);
        Picture->SetTexture(_shownId);
    }
    if (Message) {
        // Message holds the file name without its extension until a failed deletion replaces it.
        Message->SetText(_pictures[static_cast<size_t>(index)].stem().string());
    }
    if (Viewer) {
        Viewer->SetActive(true);
    }
    if (Confirm) {
        Confirm->SetActive(false);
    }
    return true;
}

engine::Image GalleryScreen::GetShownPicture() const {
    return _shownTexture != nullptr ? _shownTexture->GetImage() : engine::Image{};
}

void GalleryScreen::ReleaseShown() {
    // Can be called with nothing shown: an unset id is not handed back, and the rest is simply
    // cleared again.
    if (_shownId.IsSet() && RemoveTexture) {
        RemoveTexture(_shownId);
    }
    if (Picture) {
        Picture->SetTexture({});
    }
    _shownId = {};
    _shownTexture.reset();
    _shown.reset();
}

void GalleryScreen::DeleteShown() {
    if (!_shown) {
        return;
    }
    const std::filesystem::path picture = _pictures[static_cast<size_t>(*_shown)];
    // On failure the picture stays open with the reason in Message, and just the confirmation
    // closes; the list is left as it is.
    if (velmora::Result<void> deleted = Gallery::Delete(picture); !deleted) {
        engine::LogError("Gallery", "the picture could not be deleted: {}",
                         deleted.Error().Message);
        if (Message) {
            Message->SetText("It could not be deleted: " + deleted.Error().Message);
        }
        if (Confirm) {
            Confirm->SetActive(false);
        }
        return;
    }
    engine::LogInfo("Gallery", "deleted {}", picture.string());
    // Open also releases the shown picture and hides the viewer and the confirmation.
    Open(); // the list again, without it
}

} // namespace game
