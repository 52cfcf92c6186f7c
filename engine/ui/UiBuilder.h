#pragma once

#include "engine/ui/Canvas.h"
#include "engine/ui/UiText.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <string>

namespace engine {

class Button;
class UiImage;
class Scene;
class UiRect;

/// Where a new rect sits in its parent (the fields of UiRect of the same names).
struct RectPlacement {
    glm::vec2 AnchorMin{0.5f};
    glm::vec2 AnchorMax{0.5f};
    glm::vec2 Pivot{0.5f};
    glm::vec2 AnchoredPosition{0.0f};
    glm::vec2 SizeDelta{100.0f};

    /// A fixed size whose pivot sits at a point of the parent (anchor and pivot both at that point,
    /// 0..1 of the parent), moved by the offset.
    static RectPlacement At(glm::vec2 anchor, glm::vec2 offset, glm::vec2 size);

    /// The whole parent, less the same margin on every side.
    static RectPlacement Fill(float margin = 0.0f);
};

/// How a new root canvas covers the screen.
struct CanvasOptions {
    CanvasRenderMode RenderMode = CanvasRenderMode::ScreenOverlay;
    glm::vec2 ReferenceResolution{540.0f, 960.0f}; // canvas units the layout is made for
    float MatchWidthOrHeight = 0.0f;               // 0 fits the width, 1 the height
    int SortOrder = 0;
};

// Builders of UI objects in code: the play screen, the test scenes, tests and benchmarks all make
// their UI with these. Each makes one scene object with a UI rect (and the named parts) under the
// parent; they work while a scene is being built and in a loaded scene alike.

/// A root canvas with a scaler for the reference resolution (a world canvas: that size, at the
/// origin, for the caller to place and scale).
Canvas& CreateCanvas(Scene& scene, std::string name, const CanvasOptions& options = {});

/// An object with only a UI rect: a container for others.
UiRect& CreateUiObject(Scene& scene, std::string name, UiRect& parent,
                       const RectPlacement& placement);

/// A plain swatch of colour (or, with SetTexture, a picture).
UiImage& CreateImage(Scene& scene, std::string name, UiRect& parent, const RectPlacement& placement,
                     glm::vec4 color);

/// A button whose own image is its target graphic and catches its presses.
Button& CreateButton(Scene& scene, std::string name, UiRect& parent, const RectPlacement& placement,
                     glm::vec4 color);

/// A text that takes no pointer events (it never covers what lies beneath it).
UiText& CreateText(Scene& scene, std::string name, UiRect& parent, const RectPlacement& placement,
                   std::string text, float fontSize, TextAlignment alignment);

} // namespace engine
