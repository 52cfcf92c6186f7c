/*
 * Turns a UTF-8 string into glyph quads inside the object's rect and measures the block they fill.
 * Drawing and measuring both decode the text, split it at line feeds and add up scaled advances;
 * they must stay in step, because vertical alignment uses the measured height. Lines are not
 * wrapped, so a long one runs past the rect. The setters only store values and mark what has to be
 * rebuilt.
 */
#include "engine/ui/UiText.h"

#include "engine/ui/UiRect.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// Stands in for malformed bytes; GlyphFor turns it into a question mark when the font has no glyph
// for it.
constexpr char32_t REPLACEMENT = 0xFFFD;

// Length of the sequence a lead byte opens, or 0 when it cannot open one.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could open only overlong forms, so
    // all of these give 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The smallest code point that needs this length. The bytes E0 80 AF decode to 0x2F, below 0x800,
// and are refused as overlong.
char32_t MinimumFor(int length) {
    return length == 3 ? 0x800 : (length == 4 ? 0x10000 : 0x80);
}

// Null only when the font lacks the question mark too; callers then skip the character without
// moving the pen.
const UiGlyph* GlyphFor(const IUiFont& font, char32_t codePoint) {
    if (const UiGlyph* glyph = font.FindGlyph(codePoint)) {
        return glyph;
    }
    return font.FindGlyph(U'?');
}

std::vector<std::u32string> SplitLines(const std::u32string& text) {
    // Starting with one line means that empty text still has a line, so the line count minus one
    // in GetPreferredSize cannot wrap below zero. A final line feed adds an empty line.
    std::vector<std::u32string> lines(1);
    for (const char32_t c : text) {
        if (c == U'\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(c);
        }
    }
    return lines;
}

float LineWidth(const IUiFont& font, const std::u32string& line, float scale) {
    float width = 0.0f;
    for (const char32_t c : line) {
        if (const UiGlyph* glyph = GlyphFor(font, c)) {
            width += glyph->Advance * scale;
        }
    }
    return width;
}

// Column and Row rely on the enum running row by row, three values each: 5 is column 2, row 1, the
// middle right.
int Column(TextAlignment alignment) {
    return static_cast<int>(alignment) % 3; // 0 left, 1 centre, 2 right
}

int Row(TextAlignment alignment) {
    return static_cast<int>(alignment) / 3; // 0 upper, 1 middle, 2 lower
}

void AddGlyphQuad(UiMesh& mesh, const UiGlyph& glyph, glm::vec2 pen, float scale,
                  glm::u8vec4 color) {
    const glm::vec2 min = pen + glyph.QuadMin * scale;
    const glm::vec2 max = pen + glyph.QuadMax * scale;
    const auto base = static_cast<uint32_t>(mesh.Vertices.size());
    const auto corner = [&](float x, float y, float u, float v) {
        UiMeshVertex vertex;
        vertex.Position = {x, y, 0.0f};
        vertex.Color = color;
        vertex.Uv0 = {u, v};
        mesh.Vertices.push_back(vertex);
    };
    corner(min.x, min.y, glyph.UvMin.x, glyph.UvMin.y);
    corner(max.x, min.y, glyph.UvMax.x, glyph.UvMin.y);
    corner(min.x, max.y, glyph.UvMin.x, glyph.UvMax.y);
    corner(max.x, max.y, glyph.UvMax.x, glyph.UvMax.y);
    // The corners are lower-left, lower-right, upper-left and upper-right, so both triangles turn
    // counter-clockwise, as UiMesh requires.
    for (const uint32_t index : {0u, 1u, 2u, 2u, 1u, 3u}) {
        mesh.Indices.push_back(base + index);
    }
}

} // namespace

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string decoded;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = SequenceLength(lead);
        if (length == 1) {
            decoded.push_back(lead);
            ++i;
            continue;
        }
        // The length is checked first, so the loop below never reads past the end of the text.
        bool valid = length > 0 && i + static_cast<size_t>(length) <= text.size();
        // The mask keeps the lead byte's payload bits: for C3 A9 it leaves 3, and the next byte's
        // 0x29 makes 0xE9.
        char32_t codePoint = valid ? (lead & (0x7F >> length)) : 0;
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        valid = valid && codePoint >= MinimumFor(length) && codePoint <= 0x10FFFF
                && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
        decoded.push_back(valid ? codePoint : REPLACEMENT);
        // After an error only one byte is skipped, so that a good character behind a broken lead
        // survives: C3 41 gives the replacement, then A.
        i += valid ? static_cast<size_t>(length) : 1;
    }
    return decoded;
}

void UiText::SetText(std::string text) {
    // Setting the same text again causes no rebuild; the other setters do not compare.
    if (text != _text) {
        _text = std::move(text);
        SetVerticesDirty();
    }
}

void UiText::SetFontSize(float size) {
    _fontSize = size;
    SetVerticesDirty();
}

void UiText::SetAlignment(TextAlignment alignment) {
    _alignment = alignment;
    SetVerticesDirty();
}

void UiText::SetLineSpacing(float spacing) {
    _lineSpacing = spacing;
    SetVerticesDirty();
}

void UiText::SetFont(const IUiFont* font) {
    _font = font;
    SetVerticesDirty();
    // The atlas belongs to the font, so the texture changes along with the glyph quads.
    SetMaterialDirty();
}

UiTexture UiText::GetMainTexture() const {
    return _font != nullptr ? _font->GetTexture() : UiTexture::White();
}

glm::vec2 UiText::GetPreferredSize() const {
    if (_font == nullptr || _font->GetPixelSize() <= 0.0f) {
        return glm::vec2(0.0f);
    }
    const float scale = _fontSize / _font->GetPixelSize();
    const std::vector<std::u32string> lines = SplitLines(DecodeUtf8(_text));
    float width = 0.0f;
    for (const std::u32string& line : lines) {
        width = std::max(width, LineWidth(*_font, line, scale));
    }
    const float lineAdvance =
        (_font->GetAscent() - _font->GetDescent() + _font->GetLineGap()) * scale * _lineSpacing;
    // The descent is negative, so subtracting it adds. With ascent 24, descent -8, gap 4, scale
    // 0.5 and spacing 1, a line is 16 high and the advance is 18, so three lines take 52.
    const float height = (_font->GetAscent() - _font->GetDescent()) * scale
                         + lineAdvance * static_cast<float>(lines.size() - 1);
    return {width, height};
}

void UiText::OnPopulateMesh(UiMesh& mesh) const {
    if (_font == nullptr || _font->GetPixelSize() <= 0.0f) {
        return;
    }
    const IUiFont& font = *_font;
    const float scale = _fontSize / font.GetPixelSize();
    const float lineAdvance =
        (font.GetAscent() - font.GetDescent() + font.GetLineGap()) * scale * _lineSpacing;
    const FloatRect rect = GetUiRect().GetRect();
    const float blockHeight = GetPreferredSize().y;
    // The y of the block's top for upper, middle and lower rows; the first baseline lies one
    // scaled ascent below it.
    const float tops[] = {rect.GetYMax(), rect.GetCenter().y + blockHeight * 0.5f,
                          rect.Y + blockHeight};
    float baseline = tops[Row(_alignment)] - font.GetAscent() * scale;
    const glm::u8vec4 color = ToColor32(GetColor());
    for (const std::u32string& line : SplitLines(DecodeUtf8(_text))) {
        const float width = LineWidth(font, line, scale);
        // Each line is aligned by its own width, not by the block's.
        const float starts[] = {rect.X, rect.GetCenter().x - width * 0.5f, rect.GetXMax() - width};
        glm::vec2 pen(starts[Column(_alignment)], baseline);
        for (const char32_t c : line) {
            const UiGlyph* glyph = GlyphFor(font, c);
            if (glyph == nullptr) {
                continue;
            }
            // A glyph with an empty box adds no quad but still moves the pen.
            if (glyph->QuadMax.x > glyph->QuadMin.x && glyph->QuadMax.y > glyph->QuadMin.y) {
                AddGlyphQuad(mesh, *glyph, pen, scale, color);
            }
            pen.x += glyph->Advance * scale;
        }
        baseline -= lineAdvance;
    }
}

} // namespace engine
