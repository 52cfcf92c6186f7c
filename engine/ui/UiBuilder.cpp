/*
 * Builds UI objects by creating a scene object and adding its components. The builders stack: a
 * button starts from an image, and an image or a text starts from a bare rect, where the placement
 * is copied and the parent link made. A canvas gets no parent, so its rect is the root that the
 * others hang from.
 */
#include "engine/ui/UiBuilder.h"

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasFit.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiRect.h"

namespace engine {

// The anchors coincide and so span nothing, which makes the size delta the whole size. With anchor
// (1, 1) and offset (-10, -10) the upper-right corner lies 10 units inside the parent's.
RectPlacement RectPlacement::At(glm::vec2 anchor, glm::vec2 offset, glm::vec2 size) {
    return {anchor, anchor, anchor, offset, size};
}

// The anchors span the parent, so the size delta is a difference: margin 10 gives -20, and a
// parent 200 wide leaves 180, centred by the middle pivot.
RectPlacement RectPlacement::Fill(float margin) {
    return {glm::vec2(0.0f), glm::vec2(1.0f), glm::vec2(0.5f), glm::vec2(0.0f),
            glm::vec2(-2.0f * margin)};
}

Canvas& CreateCanvas(Scene& scene, std::string name, const CanvasOptions& options) {
    SceneObject& object = scene.CreateObject(std::move(name));
    UiRect& rect = object.AddComponent<UiRect>();
    // A world canvas starts at the origin, one world unit per canvas unit; the caller places it.
    rect.SizeDelta = options.ReferenceResolution;
    Canvas& canvas = object.AddComponent<Canvas>(options.RenderMode);
    canvas.SortOrder = options.SortOrder;
    CanvasFit& scaler = object.AddComponent<CanvasFit>();
    scaler.ReferenceResolution = options.ReferenceResolution;
    scaler.MatchWidthOrHeight = options.MatchWidthOrHeight;
    // Comes last so that it runs with the mode, order and scaler values already set.
    canvas.Refresh();
    return canvas;
}

UiRect& CreateUiObject(Scene& scene, std::string name, UiRect& parent,
                       const RectPlacement& placement) {
    UiRect& rect = scene.CreateObject(std::move(name)).AddComponent<UiRect>();
    rect.AnchorMin = placement.AnchorMin;
    rect.AnchorMax = placement.AnchorMax;
    rect.Pivot = placement.Pivot;
    rect.AnchoredPosition = placement.AnchoredPosition;
    rect.SizeDelta = placement.SizeDelta;
    rect.SetParent(&parent);
    return rect;
}

UiImage& CreateImage(Scene& scene, std::string name, UiRect& parent, const RectPlacement& placement,
                     glm::vec4 color) {
    UiRect& rect = CreateUiObject(scene, std::move(name), parent, placement);
    UiImage& image = rect.GetSceneObject().AddComponent<UiImage>();
    image.SetColor(color);
    return image;
}

Button& CreateButton(Scene& scene, std::string name, UiRect& parent, const RectPlacement& placement,
                     glm::vec4 color) {
    UiImage& image = CreateImage(scene, std::move(name), parent, placement, color);
    Button& button = image.GetSceneObject().AddComponent<Button>();
    button.SetTargetGraphic(&image);
    return button;
}

UiText& CreateText(Scene& scene, std::string name, UiRect& parent, const RectPlacement& placement,
                   std::string text, float fontSize, TextAlignment alignment) {
    UiRect& rect = CreateUiObject(scene, std::move(name), parent, placement);
    UiText& label = rect.GetSceneObject().AddComponent<UiText>();
    label.SetText(std::move(text));
    label.SetFontSize(fontSize);
    label.SetAlignment(alignment);
    // CollectHits skips graphics with this flag off, so a press on a button's label reaches the
    // button's image.
    label.RaycastTarget = false;
    return label;
}

} // namespace engine
