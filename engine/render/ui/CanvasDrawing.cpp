/*
 * Draws the UI's triangles over the frame with one GL program, one vertex array and a pair of
 * buffers refilled for each non-empty draw list. Create builds these, loads the default fonts and
 * registers Draw as an overlay callback, which the destructor removes. Draw updates the canvases,
 * assigns fonts, builds the lists, and then issues one draw call per batch. Batches name their
 * texture by an id looked up in the registry.
 */
#include "engine/render/ui/CanvasDrawing.h"

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/render/RenderTarget.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasDrawList.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/UiMesh.h"

#include <GLES3/gl3.h>
#include <glm/gtc/type_ptr.hpp>

#include <cstddef>
#include <string>
#include <type_traits>

namespace engine {

namespace {

static_assert(std::is_standard_layout_v<UiMeshVertex>); // attribute offsets come from offsetof

constexpr const char* SYSTEM_FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// These must equal the layout locations written out in UI_MESH_VERTEX.
constexpr GLuint ATTRIBUTE_POSITION = 0;
constexpr GLuint ATTRIBUTE_COLOR = 1;
constexpr GLuint ATTRIBUTE_UV = 2;

// The vertex colour is final (graphic colour, tint and group alpha); the texture is a picture or
// a glyph atlas (white with coverage in alpha), so one multiply serves both.
constexpr const char* UI_MESH_VERTEX = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
uniform highp mat4 u_viewProjection;
out vec4 v_color;
out vec2 v_uv;
void main() {
    v_color = a_color;
    v_uv = a_uv;
    gl_Position = u_viewProjection * vec4(a_position, 1.0);
}
)";

constexpr const char* UI_FRAGMENT = R"(
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D u_texture;
out vec4 o_color;
void main() {
    o_color = v_color * texture(u_texture, v_uv);
}
)";

Result<GlProgram> BuildProgram() {
    // The version line has to come first in a GLSL ES shader, so this goes in front of both
    // sources. Fragment shaders have no default float precision, hence the second line.
    const std::string header = "#version 300 es\nprecision mediump float;\n";
    return BuildGlProgram("UI", header + UI_MESH_VERTEX, header + UI_FRAGMENT);
}

// With a buffer bound, GL reads its pointer arguments as byte offsets into that buffer.
const void* OffsetOf(size_t offset) {
    return reinterpret_cast<const void*>(offset);
}

// The vertex array reads UiMeshVertex as it is: position, 8-bit colour, first texture coordinate.
void DescribeVertices() {
    const auto stride = static_cast<GLsizei>(sizeof(UiMeshVertex));
    glEnableVertexAttribArray(ATTRIBUTE_POSITION);
    glVertexAttribPointer(ATTRIBUTE_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          OffsetOf(offsetof(UiMeshVertex, Position)));
    glEnableVertexAttribArray(ATTRIBUTE_COLOR);
    // GL_TRUE scales the bytes to 0 to 1 for the shader: 255 arrives as 1.0 and 51 as 0.2.
    glVertexAttribPointer(ATTRIBUTE_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          OffsetOf(offsetof(UiMeshVertex, Color)));
    glEnableVertexAttribArray(ATTRIBUTE_UV);
    glVertexAttribPointer(ATTRIBUTE_UV, 2, GL_FLOAT, GL_FALSE, stride,
                          OffsetOf(offsetof(UiMeshVertex, Uv0)));
}

std::unique_ptr<UiFontSet> LoadDefaultFonts(UiTextureRegistry& textures) {
    const std::filesystem::path file = CanvasDrawing::FindDefaultFontFile();
    Result<std::unique_ptr<FontFace>> face = FontFace::Load(file);
    if (!face) {
        LogError("Ui", "{} (texts will not be drawn)", face.Error().Message);
        // Does not make Create fail: Draw skips font assignment when there is no font set.
        return nullptr;
    }
    return std::make_unique<UiFontSet>(std::move(*face), textures);
}

} // namespace

CanvasDrawing::CanvasDrawing(Renderer& renderer)
    : _renderer(renderer) {
    // Used for batches whose texture is not found: multiplying by white leaves the vertex colour
    // as it is.
    _white.SetImage(Image::Filled(1, 1, {255, 255, 255, 255}));
    _white.Filter = TextureFilter::Nearest;
}

Result<std::unique_ptr<CanvasDrawing>> CanvasDrawing::Create(Renderer& renderer) {
    Result<GlProgram> program = BuildProgram();
    if (!program) {
        return program.Error();
    }
    std::unique_ptr<CanvasDrawing> drawing(new CanvasDrawing(renderer));
    drawing->_program = std::move(*program);
    drawing->_viewProjectionLocation =
        glGetUniformLocation(drawing->_program.Get(), "u_viewProjection");
    // glUniform1i writes to the program in use, so this comes first. The sampler's value stays
    // with the program, and Draw binds its textures to the same unit 0.
    glUseProgram(drawing->_program.Get());
    glUniform1i(glGetUniformLocation(drawing->_program.Get(), "u_texture"), 0);
    GLuint names[2] = {0, 0};
    glGenVertexArrays(1, names);
    drawing->_vertexArray = GlVertexArray(names[0]);
    glGenBuffers(2, names);
    drawing->_vertexBuffer = GlBuffer(names[0]);
    drawing->_indexBuffer = GlBuffer(names[1]);
    // The array must be bound before the index buffer and the attributes are set, because it
    // records both. Each attribute also remembers the buffer bound to GL_ARRAY_BUFFER when it is
    // described.
    glBindVertexArray(drawing->_vertexArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, drawing->_vertexBuffer.Get());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, drawing->_indexBuffer.Get()); // kept by the array
    DescribeVertices();
    glBindVertexArray(0);
    drawing->_fonts = LoadDefaultFonts(drawing->_textures);
    // The callback keeps this plain address. It stays good after the return because the unique_ptr
    // moves, not the object it owns.
    CanvasDrawing* self = drawing.get();
    drawing->_overlay = renderer.AddOverlaySource(
        [self](RenderTarget& target, FrameStats& stats) { self->Draw(target, stats); });
    return drawing;
}

CanvasDrawing::~CanvasDrawing() {
    // Runs before the members are destroyed, so the renderer cannot call Draw on a program or
    // buffers already gone.
    _renderer.RemoveOverlaySource(_overlay);
}

std::filesystem::path CanvasDrawing::FindDefaultFontFile() {
    const std::filesystem::path shipped =
        Paths::ShippedDataFolder() / "fonts" / "DejaVuSans-Bold.ttf";
    // With an error code the test does not throw: a path that cannot be examined counts as absent.
    // The system path is returned unchecked, and loading it reports a missing file.
    std::error_code error;
    return std::filesystem::is_regular_file(shipped, error)
               ? shipped
               : std::filesystem::path(SYSTEM_FONT_FILE);
}

void CanvasDrawing::Draw(RenderTarget& target, FrameStats& stats) {
    // Fonts follow the layout of this frame, so the canvases are brought up to date first.
    UpdateCanvases();
    if (_fonts != nullptr) {
        _fonts->AssignFonts(Canvas::GetRootCanvases());
    }
    const std::vector<CanvasDrawList> lists = BuildCanvasDrawLists();
    target.BindForDrawing();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque target stays opaque: 0.5 over 1 gives 0.5 + 1 x
    // 0.5 = 1, where GL_SRC_ALPHA for both would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(_program.Get());
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(_vertexArray.Get());
    for (const CanvasDrawList& list : lists) {
        if (list.Indices.empty()) {
            continue;
        }
        glUniformMatrix4fv(_viewProjectionLocation, 1, GL_FALSE,
                           glm::value_ptr(list.ViewProjection));
        // Bound here because the vertex array does not record the GL_ARRAY_BUFFER binding; it does
        // record the index buffer, so that one needs no bind below.
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer.Get());
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list.Vertices.size() * sizeof(UiMeshVertex)),
                     list.Vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list.Indices.size() * sizeof(uint32_t)),
                     list.Indices.data(), GL_STREAM_DRAW);
        for (const UiDrawBatch& batch : list.Batches) {
            Texture* texture = _textures.Find(batch.Texture);
            // Uploads first if needed, which binds it; bound again below all the same.
            const GLuint name = (texture != nullptr ? texture : &_white)->GetGlTexture();
            // GetGlTexture returns early without binding when the pixels have not changed, so this
            // line is what selects the texture then.
            glBindTexture(GL_TEXTURE_2D, name);
            // FirstIndex counts indices and GL wants bytes: index 6 is offset 24.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.IndexCount), GL_UNSIGNED_INT,
                           OffsetOf(batch.FirstIndex * sizeof(uint32_t)));
            ++stats.DrawCalls;
        }
    }
    // Unbound so that a later index buffer binding does not change this array.
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    // Depth clears obey the write mask too, so it must be on again before the next one.
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

} // namespace engine
