#pragma once

#include "engine/core/Result.h"
#include "engine/render/GlObjects.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/render/ui/UiFontSet.h"
#include "engine/render/ui/UiTextureRegistry.h"
#include "engine/ui/UiTexture.h"

#include <filesystem>
#include <memory>
#include <utility>

namespace engine {

/// Draws the UI over the renderer's frame: at the end of every RenderFrame, the draw lists of the
/// root canvases, back to front, alpha-blended, without depth test or culling, into the screen
/// target, so the window, screenshots and captures all show it. Texts without a font get one of
/// the default face at the size they are seen at (see UiFontSet). Lives as long as the UI should
/// be drawn; the renderer must outlive it. Needs the renderer's GL context. Main thread only.
class CanvasDrawing {
public:
    /// Builds the UI program and registers with the renderer; fails with the driver's message. A
    /// missing font file is logged as an error, and texts then draw nothing.
    static Result<std::unique_ptr<CanvasDrawing>> Create(Renderer& renderer);

    ~CanvasDrawing();
    CanvasDrawing(const CanvasDrawing&) = delete;
    CanvasDrawing& operator=(const CanvasDrawing&) = delete;

    /// The font file texts are drawn with: assets/fonts/DejaVuSans-Bold.ttf of the shipped data,
    /// else the system's copy of that font.
    static std::filesystem::path FindDefaultFontFile();

    /// The id under which UI images draw the texture (UiImage::SetTexture); shared until removed.
    UiTexture AddTexture(std::shared_ptr<Texture> texture) {
        return _textures.Add(std::move(texture));
    }

    /// The gallery's thumbnails come and go with its screen.
    void RemoveTexture(UiTexture texture) { _textures.Remove(texture); }

    /// The default face's fonts; null when no font file could be read.
    UiFontSet* GetFonts() { return _fonts.get(); }

    /// Draws this frame's canvases into the target (the renderer calls it after the scene).
    void Draw(RenderTarget& target, FrameStats& stats);

private:
    explicit CanvasDrawing(Renderer& renderer);

    Renderer& _renderer;
    int _overlay = 0;
    GlProgram _program;
    int _viewProjectionLocation = -1;
    GlVertexArray _vertexArray;
    GlBuffer _vertexBuffer;
    GlBuffer _indexBuffer;
    Texture _white{1, 1};
    UiTextureRegistry _textures;
    std::unique_ptr<UiFontSet> _fonts; // after the registry: gone first, taking its atlases out
};

} // namespace engine
