#pragma once

#include "engine/core/Result.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiFont.h"
#include "engine/ui/UiTexture.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

/// A TrueType font file held in memory, ready to bake atlases from. The rasteriser does not guard
/// against damaged files, so every part of the file it reads is checked here first
/// (CheckTrueTypeFont): a damaged or hostile font is refused, never drawn.
class FontFace {
public:
    /// The largest font file read.
    static constexpr uint64_t MAX_FILE_BYTES = uint64_t{64} << 20;

    /// Reads and opens the font file; the error names the file and what is wrong with it.
    static Result<std::unique_ptr<FontFace>> Load(const std::filesystem::path& path);

    /// Opens a font held in memory; name is what messages call it.
    static Result<std::unique_ptr<FontFace>> FromBytes(std::string name,
                                                       std::vector<uint8_t> bytes);

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    /// The file it was read from, for messages.
    const std::string& GetName() const { return _name; }

    /// The font draws the code point (rather than its missing-glyph box).
    bool HasGlyph(char32_t codePoint) const;

private:
    friend class FontAtlas;
    struct Info;

    FontFace() = default;

    std::string _name;
    std::vector<uint8_t> _bytes; // the font's tables; Info points into them
    std::unique_ptr<Info> _info;
    int _glyphCount = 0; // ids at or past it are not glyphs of this font, whatever its map says
};

/// The glyphs of a face (printable ASCII, Latin-1 and common punctuation) rendered at one pixel
/// size into an atlas texture: white, with coverage in alpha, linearly filtered. Sizes are em
/// sizes, so a 32-pixel atlas has capitals about 23 pixels tall. Small sizes are oversampled, so
/// glyphs placed between pixels stay crisp. The atlas texture is made here and drawn by the UI pass
/// under the id given at baking.
class FontAtlas final : public IUiFont {
public:
    /// Bakes the face at the pixel size (clamped to 1..MAX_PIXEL_SIZE); fails only when the
    /// glyphs do not fit the largest atlas.
    static Result<std::unique_ptr<FontAtlas>> Bake(const FontFace& face, float pixelSize,
                                                   UiTexture textureId);

    /// The largest size baked; the atlas stays within 4096 texels a side.
    static constexpr float MAX_PIXEL_SIZE = 256.0f;

    float GetPixelSize() const override { return _pixelSize; }

    float GetAscent() const override { return _ascent; }

    float GetDescent() const override { return _descent; }

    float GetLineGap() const override { return _lineGap; }

    const UiGlyph* FindGlyph(char32_t codePoint) const override;

    UiTexture GetTexture() const override { return _textureId; }

    /// The pixels behind GetTexture (shared with the UI pass's texture registry).
    const std::shared_ptr<Texture>& GetAtlasTexture() const { return _atlas; }

private:
    FontAtlas() = default;

    float _pixelSize = 0.0f;
    float _ascent = 0.0f;
    float _descent = 0.0f;
    float _lineGap = 0.0f;
    UiTexture _textureId;
    std::shared_ptr<Texture> _atlas;
    std::unordered_map<char32_t, UiGlyph> _glyphs;
};

} // namespace engine
