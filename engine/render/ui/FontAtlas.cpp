/*
 * Reads a TrueType font and bakes its glyphs at one pixel size into a texture plus a table of
 * quads and advances. FontFace checks the file's bytes and keeps them next to stb's font info,
 * which points into them. FontAtlas::Bake lists the code points the face has, tries growing atlas
 * sizes until stb packs the whole list, and turns the packed records into UiGlyphs with y up. Code
 * points and packed records are matched by index, so the list must keep its order from packing to
 * the end of Bake.
 */
#include "engine/render/ui/FontAtlas.h"

#include "engine/core/Files.h"
#include "engine/render/ui/TrueTypeCheck.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace engine {

namespace {

// What an atlas holds: printable ASCII, Latin-1, and the punctuation and symbols a game's texts
// tend to use. Code points the face lacks are left out.
constexpr char32_t CODE_POINT_RANGES[][2] = {
    {0x20, 0x7E},     {0xA0, 0xFF},     {0x2013, 0x2014}, {0x2018, 0x201A}, {0x201C, 0x201E},
    {0x2022, 0x2022}, {0x2026, 0x2026}, {0x20AC, 0x20AC}, {0x2122, 0x2122}, {0x2190, 0x2193},
    {0x2605, 0x2606}, {0x2713, 0x2713}, {0xFFFD, 0xFFFD},
};

constexpr int PADDING = 2; // texels between glyphs, so linear filtering never reaches a neighbour
constexpr int MAX_ATLAS_SIDE = 4096;

// Below this size glyphs are rendered at twice the resolution each way and box-filtered, which
// keeps them sharp wherever between pixels the text puts them.
constexpr float OVERSAMPLE_BELOW = 48.0f;

// One attempt at an atlas; Chars runs parallel to the code point list it was packed from.
struct Packing {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Coverage; // one byte per texel, top row first
    std::vector<stbtt_packedchar> Chars;
};

std::vector<int> CodePointsOf(const FontFace& face) {
    std::vector<int> codePoints;
    for (const auto& range : CODE_POINT_RANGES) {
        for (char32_t c = range[0]; c <= range[1]; ++c) {
            if (face.HasGlyph(c)) {
                codePoints.push_back(static_cast<int>(c));
            }
        }
    }
    return codePoints;
}

// Texels the packed glyphs need, padding included: where the first atlas size is chosen.
long EstimateArea(const stbtt_fontinfo& font, const std::vector<int>& codePoints, float scale,
                  int oversample) {
    long area = 0;
    for (const int c : codePoints) {
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
        stbtt_GetCodepointBitmapBox(&font, c, scale * static_cast<float>(oversample),
                                    scale * static_cast<float>(oversample), &x0, &y0, &x1, &y1);
        // The same margin stb adds around a glyph when packing. At twice the resolution it is 2 +
        // 2 - 1 = 3, so a 20 x 30 box counts as 23 x 33 = 759 texels.
        const long extra = PADDING + oversample - 1;
        area += (x1 - x0 + extra) * (y1 - y0 + extra);
    }
    return area;
}

// Gives nothing when the packer cannot start or when a glyph finds no room; Pack then tries the
// next size.
std::optional<Packing> TryPack(const std::vector<uint8_t>& fontBytes, std::vector<int>& codePoints,
                               float pixelSize, int oversample, int width, int height) {
    Packing packing;
    packing.Width = width;
    packing.Height = height;
    packing.Coverage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    packing.Chars.resize(codePoints.size());
    stbtt_pack_context context;
    if (stbtt_PackBegin(&context, packing.Coverage.data(), width, height, 0, PADDING, nullptr)
        == 0) {
        return std::nullopt;
    }
    // Has to come between PackBegin, which resets oversampling to 1, and the packing itself.
    stbtt_PackSetOversampling(&context, static_cast<unsigned>(oversample),
                              static_cast<unsigned>(oversample));
    stbtt_pack_range range{};
    range.font_size = STBTT_POINT_SIZE(pixelSize); // em size, not ascent-to-descent
    range.array_of_unicode_codepoints = codePoints.data();
    range.num_chars = static_cast<int>(codePoints.size());
    range.chardata_for_range = packing.Chars.data();
    const int packed = stbtt_PackFontRanges(&context, fontBytes.data(), 0, &range, 1);
    // Called before the result is looked at, so the packer's memory is freed on failure as well.
    stbtt_PackEnd(&context);
    if (packed == 0) {
        return std::nullopt;
    }
    return packing;
}

// The smallest atlas that fits every glyph, trying sizes in growing order (each doubles the
// shorter side), from the first with room for the glyphs and a quarter more.
std::optional<Packing> Pack(const std::vector<uint8_t>& fontBytes, const stbtt_fontinfo& font,
                            std::vector<int>& codePoints, float pixelSize, int oversample) {
    // The same em-based scale that TryPack asks for through STBTT_POINT_SIZE, so the estimate is
    // for the size really packed.
    const float scale = stbtt_ScaleForMappingEmToPixels(&font, pixelSize);
    const long area = EstimateArea(font, codePoints, scale, oversample);
    int width = 64;
    int height = 64;
    // On a tie the width doubles: 64 x 64, 128 x 64, 128 x 128, 256 x 128.
    const auto grow = [&width, &height] {
        (height < width ? height : width) *= 2;
    };
    // An area of 10000 asks for 12500 texels: 64 x 64 (4096) and 128 x 64 (8192) are passed over,
    // and packing starts at 128 x 128 (16384).
    while (static_cast<long>(width) * height < area + area / 4) {
        grow();
    }
    // Glyph shapes can still leave gaps that the estimate does not foresee, so a failed size leads
    // to the next until a side passes the limit.
    for (; width <= MAX_ATLAS_SIDE && height <= MAX_ATLAS_SIDE; grow()) {
        if (auto packing = TryPack(fontBytes, codePoints, pixelSize, oversample, width, height)) {
            return packing;
        }
    }
    return std::nullopt;
}

UiGlyph GlyphOf(const stbtt_fontinfo& font, int codePoint, const stbtt_packedchar& packed,
                glm::vec2 atlasSize) {
    UiGlyph glyph;
    glyph.Advance = packed.xadvance;
    if (stbtt_IsGlyphEmpty(&font, stbtt_FindGlyphIndex(&font, codePoint)) != 0) {
        return glyph; // a space: it moves the pen and draws nothing
    }
    // The packer counts y down from the baseline and atlas rows from the top; ours go up.
    glyph.QuadMin = {packed.xoff, -packed.yoff2};
    // Flipping the sign swaps the edges: yoff -20 and yoff2 4 become a top of 20 and a bottom of
    // -4.
    glyph.QuadMax = {packed.xoff2, -packed.yoff};
    // In an atlas 128 high, packed rows 0 to 32 become v from 0.75 to 1, which fits because
    // Texture puts the image's top row at v = 1.
    glyph.UvMin = {packed.x0 / atlasSize.x, 1.0f - packed.y1 / atlasSize.y};
    glyph.UvMax = {packed.x1 / atlasSize.x, 1.0f - packed.y0 / atlasSize.y};
    return glyph;
}

std::shared_ptr<Texture> MakeAtlasTexture(const Packing& packing) {
    // Colour is white even where coverage is 0, so filtering at a glyph's edge blends alpha
    // without darkening the text.
    Image image = Image::Filled(packing.Width, packing.Height, {255, 255, 255, 0});
    for (size_t i = 0; i < packing.Coverage.size(); ++i) {
        // Coverage and Image both keep the top row first, so texel i needs no flip here; its alpha
        // is the fourth of four bytes.
        image.Pixels[i * 4 + 3] = packing.Coverage[i];
    }
    auto texture = std::make_shared<Texture>(0, 0);
    texture->SetImage(std::move(image));
    texture->Filter = TextureFilter::Linear;
    texture->Wrap = TextureWrap::Clamp;
    return texture;
}

} // namespace

struct FontFace::Info {
    stbtt_fontinfo Font{};
};

// Defaulted below Info's definition, since a unique_ptr can delete only a complete type.
FontFace::~FontFace() = default;

Result<std::unique_ptr<FontFace>> FontFace::Load(const std::filesystem::path& path) {
    Result<std::vector<uint8_t>> bytes = ReadPlainFileBytes(path, MAX_FILE_BYTES);
    if (!bytes) {
        return bytes.Error();
    }
    return FromBytes(path.string(), std::move(*bytes));
}

Result<std::unique_ptr<FontFace>> FontFace::FromBytes(std::string name,
                                                      std::vector<uint8_t> bytes) {
    // Comes before any stb call on these bytes, because stb_truetype does not range-check the
    // offsets it finds in a font.
    const Result<TrueTypeFacts> checked = CheckTrueTypeFont(bytes);
    if (!checked) {
        return Error("{}: {}", name, checked.Error().Message);
    }
    std::unique_ptr<FontFace> face(new FontFace());
    face->_name = std::move(name);
    // Moved to their final place before stbtt_InitFont, which stores a pointer to the data instead
    // of copying it. The vector must not change while the face lives.
    face->_bytes = std::move(bytes);
    face->_info = std::make_unique<Info>();
    face->_glyphCount = checked->GlyphCount;
    if (stbtt_InitFont(&face->_info->Font, face->_bytes.data(), 0) == 0) {
        return Error("{}: not a TrueType or OpenType font file", face->_name);
    }
    return face;
}

bool FontFace::HasGlyph(char32_t codePoint) const {
    const int glyph = stbtt_FindGlyphIndex(&_info->Font, static_cast<int>(codePoint));
    // stb answers 0 for a code point the face lacks. The upper bound turns away indices beyond the
    // glyph count found by the check.
    return glyph > 0 && glyph < _glyphCount;
}

Result<std::unique_ptr<FontAtlas>> FontAtlas::Bake(const FontFace& face, float pixelSize,
                                                   UiTexture textureId) {
    // Clamped first, so that oversampling, packing and metrics agree on one size; a request for 0
    // bakes at 1 pixel.
    pixelSize = std::clamp(pixelSize, 1.0f, MAX_PIXEL_SIZE);
    const stbtt_fontinfo& font = face._info->Font;
    std::vector<int> codePoints = CodePointsOf(face);
    const int oversample = pixelSize < OVERSAMPLE_BELOW ? 2 : 1;
    std::optional<Packing> packing = Pack(face._bytes, font, codePoints, pixelSize, oversample);
    if (!packing) {
        return Error("{}: the glyphs at {} pixels do not fit a {} x {} atlas", face._name,
                     pixelSize, MAX_ATLAS_SIDE, MAX_ATLAS_SIDE);
    }
    std::unique_ptr<FontAtlas> atlas(new FontAtlas());
    atlas->_pixelSize = pixelSize;
    const float scale = stbtt_ScaleForMappingEmToPixels(&font, pixelSize);
    int ascent = 0;
    int descent = 0;
    int lineGap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &lineGap);
    // Font units to pixels: with 2048 units to the em at 32 pixels the scale is 1/64, so an ascent
    // of 1920 becomes 30.
    atlas->_ascent = static_cast<float>(ascent) * scale;
    atlas->_descent = static_cast<float>(descent) * scale;
    atlas->_lineGap = static_cast<float>(lineGap) * scale;
    atlas->_textureId = textureId;
    const glm::vec2 atlasSize(packing->Width, packing->Height);
    for (size_t i = 0; i < codePoints.size(); ++i) {
        atlas->_glyphs.emplace(static_cast<char32_t>(codePoints[i]),
                               GlyphOf(font, codePoints[i], packing->Chars[i], atlasSize));
    }
    // Needs no GL context: the pixels wait in memory until the texture's first GetGlTexture with
    // one.
    atlas->_atlas = MakeAtlasTexture(*packing);
    return atlas;
}

// Null when the atlas lacks the code point. The result points into the atlas's own table, so it
// must not outlive the atlas.
const UiGlyph* FontAtlas::FindGlyph(char32_t codePoint) const {
    const auto found = _glyphs.find(codePoint);
    return found != _glyphs.end() ? &found->second : nullptr;
}

} // namespace engine
