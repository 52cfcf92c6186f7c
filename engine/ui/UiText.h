#pragma once

#include "engine/ui/Graphic.h"
#include "engine/ui/UiFont.h"

#include <glm/vec2.hpp>

#include <string>

namespace engine {

/// Where a block of text, or a layout group's children, sit in their rect.
enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

/// A UTF-8 string drawn with a font atlas, one quad per visible glyph, lines split at '\n'.
/// Without a font it draws nothing. Text that does not fit its rect is not clipped.
class UiText final : public Graphic {
public:
    const std::string& GetText() const { return _text; }

    void SetText(std::string text);

    /// The font's size in canvas units.
    float GetFontSize() const { return _fontSize; }

    void SetFontSize(float size);

    TextAlignment GetAlignment() const { return _alignment; }

    void SetAlignment(TextAlignment alignment);

    /// Line advance as a multiple of the font's own.
    float GetLineSpacing() const { return _lineSpacing; }

    void SetLineSpacing(float spacing);

    const IUiFont* GetFont() const { return _font; }

    /// Not owned; the font must outlive the text.
    void SetFont(const IUiFont* font);

    UiTexture GetMainTexture() const override;

    /// The size the text needs: its longest line's width and its lines' height, canvas units.
    glm::vec2 GetPreferredSize() const;

protected:
    void OnPopulateMesh(UiMesh& mesh) const override;

private:
    std::string _text;
    float _fontSize = 32.0f;
    TextAlignment _alignment = TextAlignment::UpperLeft;
    float _lineSpacing = 1.0f;
    const IUiFont* _font = nullptr;
};

/// The code points of a UTF-8 string; a malformed sequence gives U+FFFD and moves on one byte.
std::u32string DecodeUtf8(std::string_view text);

} // namespace engine
