#pragma once

#include "engine/scene/Component.h"
#include "engine/ui/FloatRect.h"
#include "engine/ui/UiMesh.h"
#include "engine/ui/UiTexture.h"

#include <glm/vec4.hpp>

#include <cstdint>

namespace engine {

class Canvas;
class UiRect;

/// Something drawn in a UI rect: a colour, a mesh in the rect's local space and a texture. The
/// mesh is built by OnPopulateMesh and kept until the graphic is marked dirty, its colour changes
/// or its rect's local rectangle changes. A graphic that is a raycast target catches pointer
/// events over its rect (whether or not it draws anything). Main thread only.
class Graphic : public Component {
public:
    /// Takes part in pointer hit-testing.
    bool RaycastTarget = true;

    glm::vec4 GetColor() const { return _color; }

    /// The graphic's own colour (0..1 per channel), baked into its vertices.
    void SetColor(glm::vec4 color);

    /// The texture the mesh is drawn with: the renderer's white texture unless overridden.
    virtual UiTexture GetMainTexture() const { return UiTexture::White(); }

    /// The mesh, rebuilt first if anything it depends on changed.
    const UiMesh& GetMesh() const;

    /// Rebuilds the mesh at its next use (a graphic's own settings changed).
    void SetVerticesDirty() { _verticesDirty = true; }

    /// Counts a change of texture or material, for a renderer that caches what it binds.
    void SetMaterialDirty() { ++_materialVersion; }

    uint64_t GetMaterialVersion() const { return _materialVersion; }

    /// Fades the draw-time tint (which multiplies the colour) towards the target over the duration
    /// in seconds of frame time; a duration of 0 or less applies it at once. Without useAlpha the
    /// tint's alpha stays as it is.
    void CrossFadeColor(glm::vec4 target, float duration, bool useAlpha);

    /// The tint now, white unless a cross-fade changed it.
    glm::vec4 GetTint() const { return _tint; }

    bool IsFading() const { return _fadeDuration > 0.0f; }

    UiRect& GetUiRect() const;

    /// The nearest canvas on or above this graphic, or null.
    Canvas* GetCanvas() const;

protected:
    /// Fills the (cleared) mesh for the rect's current local rectangle. The default is one quad
    /// over the whole rect in the graphic's colour, texture coordinates (0, 0) to (1, 1).
    virtual void OnPopulateMesh(UiMesh& mesh) const;

    void OnCreate() override;

    /// Advances the cross-fade by Time::DeltaTime.
    void OnUpdate() final;

private:
    glm::vec4 _color{1.0f};
    glm::vec4 _tint{1.0f};
    glm::vec4 _fadeFrom{1.0f};
    glm::vec4 _fadeTo{1.0f};
    float _fadeDuration = 0.0f; // 0: no fade running
    float _fadeElapsed = 0.0f;
    uint64_t _materialVersion = 0;

    mutable UiMesh _mesh;
    mutable bool _verticesDirty = true;
    mutable FloatRect _builtFor;
};

/// The quad a plain graphic draws: its vertices lower-left, lower-right, upper-left, upper-right
/// with texture coordinates spread from (0, 0) to (1, 1), two counter-clockwise triangles.
void AddRectQuad(UiMesh& mesh, const FloatRect& rect, glm::u8vec4 color);

} // namespace engine
