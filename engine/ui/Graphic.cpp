/*
 * Keeps a cached mesh for one drawable UI element and runs its tint fade. The mesh is built on
 * demand in GetMesh from the rect and colour, while the tint lives apart from it, so a cross-fade
 * stepped by OnUpdate never forces a rebuild. OnPopulateMesh supplies a single quad through
 * AddRectQuad unless a subclass overrides it.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/FrameDemand.h"
#include "engine/core/Time.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiRect.h"

#include <algorithm>

namespace engine {

void Graphic::SetColor(glm::vec4 color) {
    if (color != _color) {
        _color = color;
        _verticesDirty = true;
    }
}

const UiMesh& Graphic::GetMesh() const {
    const FloatRect rect = GetUiRect().GetRect();
    if (_verticesDirty || rect != _builtFor) {
        // Emptied first because AddRectQuad appends, so without this each rebuild would add to the
        // old geometry.
        _mesh.Clear();
        OnPopulateMesh(_mesh);
        _builtFor = rect;
        _verticesDirty = false;
    }
    return _mesh;
}

void Graphic::CrossFadeColor(glm::vec4 target, float duration, bool useAlpha) {
    if (!useAlpha) {
        // Taken from the tint as it is now, so an alpha fade still under way stops at its current
        // value.
        target.a = _tint.a;
    }
    if (duration <= 0.0f) {
        _tint = target;
        // Cancels a running fade too; otherwise the next OnUpdate would overwrite the tint just
        // set.
        _fadeDuration = 0.0f;
        return;
    }
    // Starting from the current tint lets a new fade take over from an unfinished one without a
    // jump.
    _fadeFrom = _tint;
    _fadeTo = target;
    _fadeDuration = duration;
    _fadeElapsed = 0.0f;
}

UiRect& Graphic::GetUiRect() const {
    return UiRect::Require(GetSceneObject());
}

Canvas* Graphic::GetCanvas() const {
    return Canvas::FindNearest(GetSceneObject());
}

void Graphic::OnPopulateMesh(UiMesh& mesh) const {
    AddRectQuad(mesh, GetUiRect().GetRect(), ToColor32(_color));
}

void Graphic::OnCreate() {
    UiRect::Require(GetSceneObject());
}

void Graphic::OnUpdate() {
    if (_fadeDuration <= 0.0f) {
        return;
    }
    _fadeElapsed += Time::DeltaTime();
    // Capped so a long frame cannot overshoot: 0.25 s elapsed of a 0.2 s fade gives 1, not 1.25.
    const float t = std::min(_fadeElapsed / _fadeDuration, 1.0f);
    _tint = _fadeFrom + (_fadeTo - _fadeFrom) * t;
    if (t >= 1.0f) {
        _tint = _fadeTo;
        _fadeDuration = 0.0f;
    } else {
        FrameDemand::RequestNextFrame();
    }
}

void AddRectQuad(UiMesh& mesh, const FloatRect& rect, glm::u8vec4 color) {
    // Indices are offset by the vertices already present: a second quad starts at 4 and uses 4, 5,
    // 6, 6, 5, 7.
    const auto base = static_cast<uint32_t>(mesh.Vertices.size());
    const auto corner = [&](float x, float y, float u, float v) {
        UiMeshVertex vertex;
        vertex.Position = {x, y, 0.0f};
        vertex.Color = color;
        vertex.Uv0 = {u, v};
        mesh.Vertices.push_back(vertex);
    };
    corner(rect.X, rect.Y, 0.0f, 0.0f);
    corner(rect.GetXMax(), rect.Y, 1.0f, 0.0f);
    corner(rect.X, rect.GetYMax(), 0.0f, 1.0f);
    corner(rect.GetXMax(), rect.GetYMax(), 1.0f, 1.0f);
    for (const uint32_t index : {0u, 1u, 2u, 2u, 1u, 3u}) {
        mesh.Indices.push_back(base + index);
    }
}

} // namespace engine
