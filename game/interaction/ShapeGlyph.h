#pragma once

#include "engine/ui/Graphic.h"
#include "engine/ui/UiMesh.h"

#include <glm/vec2.hpp>

namespace game {

/// What a ShapeGlyph draws.
enum class GlyphShape {
    Dot,          // a filled circle
    Ring,         // a circle's outline, Thickness of its radius wide
    Bar,          // a short thick horizontal bar
    Triangle,     // pointing up
    Speaker,      // a loudspeaker sending out sound
    SpeakerMuted, // a loudspeaker with a cross where its sound would be
};

/// A small flat shape in the graphic's colour, fitted to the largest square of its rect: the marks
/// that tell the colour buttons apart without their hue, the selection ring and the speaker of the
/// mute button. Main thread only.
class ShapeGlyph final : public engine::Graphic {
public:
    /// Changes the shape; the mesh follows at its next use.
    void SetShape(GlyphShape shape);

    GlyphShape GetShape() const { return _shape; }

    /// A ring's width as a share of its radius, in (0, 1].
    void SetThickness(float share);

protected:
    void OnPopulateMesh(engine::UiMesh& mesh) const override;

private:
    GlyphShape _shape = GlyphShape::Dot;
    float _thickness = 0.35f;
};

} // namespace game
