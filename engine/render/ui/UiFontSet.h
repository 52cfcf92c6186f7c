#pragma once

#include "engine/render/ui/FontAtlas.h"
#include "engine/render/ui/UiTextureRegistry.h"

#include <cstddef>
#include <map>
#include <memory>
#include <span>

namespace engine {

class Canvas;
class IUiFont;

/// One face's fonts at the pixel sizes texts are seen at, baked on first demand. AssignFonts gives
/// each text on the canvases the font of the size it appears on the screen (its font size times the
/// pixels one canvas unit covers there), so glyphs are drawn about texel for pixel, crisp at any
/// phone's scale; a text given a font of another kind keeps it. The atlases are drawn through the
/// texture registry, which must outlive the set. When the set goes, texts that use its fonts are
/// left without one (they draw nothing) rather than pointing at freed fonts. Main thread only.
class UiFontSet {
public:
    static constexpr float MIN_PIXEL_SIZE = 6.0f;
    static constexpr float MAX_PIXEL_SIZE = 160.0f; // larger text is scaled up from this
    static constexpr size_t MAX_FONTS = 12;         // beyond this the nearest baked size serves
    static constexpr float SIZE_TOLERANCE = 0.1f;   // a text keeps a font this close to its size

    /// Bakes from the face; atlases are drawn under ids of the registry.
    UiFontSet(std::unique_ptr<FontFace> face, UiTextureRegistry& textures);
    ~UiFontSet();
    UiFontSet(const UiFontSet&) = delete;
    UiFontSet& operator=(const UiFontSet&) = delete;

    /// The font baked at the pixel size (rounded, clamped to MIN..MAX_PIXEL_SIZE), baked now if
    /// needed; once MAX_FONTS exist, the baked one nearest in size. Null only if baking fails.
    const FontAtlas* GetFont(float pixelSize);

    /// Gives every active text on the root canvases that has none, or one of this set's fonts
    /// more than SIZE_TOLERANCE off the size it is now seen at, the font of that size.
    void AssignFonts(std::span<Canvas* const> rootCanvases);

    /// The font is one of this set's.
    bool Owns(const IUiFont* font) const;

    /// How many sizes are baked.
    size_t GetFontCount() const { return _fonts.size(); }

private:
    void ReleaseFromTexts() const;

    std::unique_ptr<FontFace> _face;
    UiTextureRegistry& _textures;
    std::map<int, std::unique_ptr<FontAtlas>> _fonts; // by pixel size
    bool _bakeFailureLogged = false;
};

} // namespace engine
