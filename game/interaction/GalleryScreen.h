#pragma once

#include "engine/input/PointerEventData.h"
#include "engine/render/Image.h"
#include "engine/render/Texture.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiText.h"
#include "engine/ui/UiTexture.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace game {

/// Scrolls the gallery's thumbnails with a drag, and tells a tap from a drag so that a drag that
/// starts on a thumbnail does not open it. Main thread, in UI event handling.
class GalleryScroll final : public engine::Component,
                            public engine::IPointerDownHandler,
                            public engine::IDragHandler {
public:
    engine::Ref<engine::UiRect> Content; // moved up and down inside this object's rect
    float ContentHeight = 0.0f;          // canvas units
    float CanvasScale = 1.0f;            // screen pixels per canvas unit

    /// A press that moved less than this (screen pixels) is a tap.
    static constexpr float TAP_SLOP = 12.0f;

    void OnPointerDown(const engine::PointerEventData& event) override;
    void OnDrag(const engine::PointerEventData& event) override;

protected:
    /// A press on a thumbnail reaches the thumbnail, not this: the drag is forgotten once the
    /// pointer is up, after the click it ended in was heard.
    void OnUpdate() override;

public:
    /// Scrolls by dy canvas units (positive: the content moves up), within the content.
    void ScrollBy(float dy);

    /// Back to the top.
    void Reset();

    bool WasDragged() const { return _moved >= TAP_SLOP; }

private:
    float _offset = 0.0f;
    float _moved = 0.0f;
};

/// The gallery: a screen of the kept pictures as thumbnails, newest first, scrolled with a drag;
/// a tapped picture opens full screen, where it can be shared (the same share as the Share
/// button's) or deleted after a confirmation. Opened from the play screen (Gallery, or the g key)
/// and closed with its Close button. The pictures are read from disk each time it opens. Main
/// thread.
class GalleryScreen final : public engine::Component {
public:
    static constexpr int COLUMNS = 3;
    static constexpr float GAP = 18.0f;          // canvas units between thumbnails
    static constexpr float THUMB_WIDTH = 156.0f; // the screen's shape, a third of its width
    static constexpr float THUMB_HEIGHT = THUMB_WIDTH * 16.0f / 9.0f;
    static constexpr int THUMB_SHRINK = 4; // thumbnails are the pictures a quarter each way

    engine::Ref<engine::SceneObject> Root;    // the whole screen, active while open
    engine::Ref<GalleryScroll> Scroll;        // the thumbnails' view
    engine::Ref<engine::UiText> Empty;        // shown when there is no picture
    engine::Ref<engine::SceneObject> Viewer;  // one picture, full screen
    engine::Ref<engine::UiImage> Picture;     // in the viewer
    engine::Ref<engine::SceneObject> Confirm; // "Delete this picture?"
    engine::Ref<engine::UiText> Message;      // what went wrong, in the viewer
    engine::Ref<engine::Button> Close;
    engine::Ref<engine::Button> Back;
    engine::Ref<engine::Button> Delete;
    engine::Ref<engine::Button> DeleteYes;
    engine::Ref<engine::Button> DeleteNo;

    /// How UI images draw a texture: set by whoever draws the UI (none: the thumbnails are blank).
    std::function<engine::UiTexture(std::shared_ptr<engine::Texture>)> AddTexture;
    std::function<void(engine::UiTexture)> RemoveTexture;

    bool IsOpen() const;

    /// Reads the pictures and shows their thumbnails, from the top.
    void Open();

    void CloseScreen();

    /// Opens picture index (newest first) full screen; false when it cannot be read.
    bool ShowPicture(int index);

    /// The picture open full screen (what Share shares); empty when none is.
    engine::Image GetShownPicture() const;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    void ClearThumbnails();
    void AddThumbnail(int index, const engine::Image& picture);
    void DeleteShown();
    void ReleaseShown();

    std::vector<std::filesystem::path> _pictures;
    std::vector<engine::Ref<engine::SceneObject>> _thumbnails;
    std::vector<engine::UiTexture> _textures;
    std::optional<int> _shown;
    std::shared_ptr<engine::Texture> _shownTexture;
    engine::UiTexture _shownId;
};

} // namespace game
