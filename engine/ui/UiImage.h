#pragma once

#include "engine/ui/Graphic.h"
#include "engine/ui/UiTexture.h"

namespace engine {

/// A rectangle filled with a texture (or with the white texture: a plain swatch of its colour).
class UiImage final : public Graphic {
public:
    UiTexture GetTexture() const { return _texture; }

    /// Draws with this texture from the next frame; an unset texture means the white one.
    void SetTexture(UiTexture texture) {
        _texture = texture;
        SetMaterialDirty();
    }

    UiTexture GetMainTexture() const override {
        return _texture.IsSet() ? _texture : UiTexture::White();
    }

private:
    UiTexture _texture;
};

} // namespace engine
